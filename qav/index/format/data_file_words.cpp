/*
 * Holds one data file's words, either a copy owned by memory_ or a file mapping, with words_
 * pointing at whichever holds them. The runs of places with no word live in noWordRuns_ and are
 * published through the atomic noWords_ by a release store once complete. FindNoWords finds them
 * again when there are none, or when they were found against a guessed word count that differs
 * from the real one.
 */
#include "qav/index/format/data_file_words.h"

#include <utility>

namespace qav {

DataFileWords::DataFileWords(CorpusWords words) : words_(words.get()), memory_(std::move(words)) {}

DataFileWords::DataFileWords(std::unique_ptr<uint32_t[]> words) : DataFileWords(CorpusWords(std::move(words))) {}

DataFileWords::DataFileWords(qz::MappedFile mapping)
    : words_(reinterpret_cast<const uint32_t*>(mapping.data())), mapping_(std::move(mapping)) {}

DataFileWords::DataFileWords(CorpusWords words, NoWordRuns noWords, uint32_t guessedWordCount)
    : DataFileWords(std::move(words)) {
    noWordRuns_ = std::make_unique<NoWordRuns>(std::move(noWords));
    guessedWordCount_ = guessedWordCount;
    noWords_.store(noWordRuns_.get(), std::memory_order_release);
}

DataFileWords& DataFileWords::operator=(DataFileWords&& other) noexcept {
    if (this != &other) {
        words_ = std::exchange(other.words_, nullptr);
        noWords_.store(other.noWords_.exchange(nullptr, std::memory_order_relaxed), std::memory_order_relaxed);
        memory_ = std::move(other.memory_);
        mapping_ = std::move(other.mapping_);
        noWordRuns_ = std::move(other.noWordRuns_);
        guessedWordCount_ = other.guessedWordCount_;
    }
    return *this;
}

void DataFileWords::FindNoWords(uint32_t count, uint32_t wordCount) {
    // For example, runs found under a guess of 5,000 but asked for with 6,000 are found again; a
    // guess of -1 marks runs as exact, so they are kept.
    const bool guessedWrong = guessedWordCount_ >= 0 && guessedWordCount_ != int64_t{wordCount};
    if ((noWords_.load(std::memory_order_relaxed) && !guessedWrong) || !words_) return;
    noWords_.store(nullptr, std::memory_order_relaxed);
    noWordRuns_ = std::make_unique<NoWordRuns>(FindNoWordRuns(words_, count, wordCount));
    guessedWordCount_ = -1;
    noWords_.store(noWordRuns_.get(), std::memory_order_release);
}

}  // namespace qav
