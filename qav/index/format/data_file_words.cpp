#include "qav/index/format/data_file_words.h"

#include <cstring>
#include <utility>

namespace qav {

DataFileWords::DataFileWords(CorpusWords words) : words_(words.get()), memory_(std::move(words)) {}

DataFileWords::DataFileWords(std::unique_ptr<uint32_t[]> words) : DataFileWords(CorpusWords(std::move(words))) {}

DataFileWords::DataFileWords(qz::MappedFile mapping, Mapping serving)
    : words_(reinterpret_cast<const uint32_t*>(mapping.data())),
      mapping_(std::move(mapping)),
      copyWhenReadWhole_(serving == Mapping::kCopiedWhenReadWhole) {}

DataFileWords::DataFileWords(CorpusWords words, NoWordRuns noWords, uint32_t guessedWordCount)
    : DataFileWords(std::move(words)) {
    noWordRuns_ = std::make_unique<NoWordRuns>(std::move(noWords));
    guessedWordCount_ = guessedWordCount;
    noWords_.store(noWordRuns_.get(), std::memory_order_release);
}

DataFileWords& DataFileWords::operator=(DataFileWords&& other) noexcept {
    if (this != &other) {
        words_.store(other.words_.exchange(nullptr, std::memory_order_relaxed), std::memory_order_relaxed);
        noWords_.store(other.noWords_.exchange(nullptr, std::memory_order_relaxed), std::memory_order_relaxed);
        memory_ = std::move(other.memory_);
        mapping_ = std::move(other.mapping_);
        noWordRuns_ = std::move(other.noWordRuns_);
        guessedWordCount_ = other.guessedWordCount_;
        copyWhenReadWhole_ = std::exchange(other.copyWhenReadWhole_, false);
    }
    return *this;
}

void DataFileWords::FindNoWords(uint32_t count, uint32_t wordCount) {
    const bool guessedWrong = guessedWordCount_ >= 0 && guessedWordCount_ != int64_t{wordCount};
    const uint32_t* words = words_.load(std::memory_order_relaxed);
    if ((noWords_.load(std::memory_order_relaxed) && !guessedWrong) || !words) return;
    noWords_.store(nullptr, std::memory_order_relaxed);
    noWordRuns_ = std::make_unique<NoWordRuns>(copyWhenReadWhole_ ? CopyFindingNoWords(count, wordCount)
                                                                   : FindNoWordRuns(words, count, wordCount));
    guessedWordCount_ = -1;
    noWords_.store(noWordRuns_.get(), std::memory_order_release);
}

NoWordRuns DataFileWords::CopyFindingNoWords(uint32_t count, uint32_t wordCount) {
    copyWhenReadWhole_ = false;
    const uint32_t* mapped = words_.load(std::memory_order_relaxed);
    CorpusWords copy = AllocateCorpusWords(count);
    if (!copy) return FindNoWordRuns(mapped, count, wordCount);
    NoWordRuns runs;
    FillFindingNoWordRuns(copy.get(), count, wordCount, runs, [&](uint32_t at, uint32_t piece) {
        std::memcpy(copy.get() + at, mapped + at, size_t{piece} * 4);
        return true;
    });
    // Readers that took the mapping read on from it: it stays until the
    // words go, and holds the same words.
    memory_ = std::move(copy);
    words_.store(memory_.get(), std::memory_order_release);
    return runs;
}

}  // namespace qav
