// One data file's words as an engine's queries read them: in memory, or
// straight from the file's mapping where the system holds the file's cached
// pages in huge pieces (see LoadDataFiles). A mapping costs a start nothing
// and a query only the pages it reads, where a copy costs every page of
// fresh memory, which the system zeroes first: half of a start.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/platform/mapped_file.h"
#include "qav/index/format/corpus_words.h"
#include "qav/index/format/no_word_runs.h"

namespace qav {

class DataFileWords {
public:
    DataFileWords() = default;
    // Takes over words filled in memory (a builder's, a test's).
    DataFileWords(CorpusWords words);                  // NOLINT(google-explicit-constructor)
    DataFileWords(std::unique_ptr<uint32_t[]> words);  // NOLINT(google-explicit-constructor)
    explicit DataFileWords(uint32_t* words) : DataFileWords(CorpusWords(words)) {}
    // Reads the words of a whole file's mapping.
    explicit DataFileWords(qz::MappedFile mapping);
    // Takes over words read into memory with their places of no word, found
    // as they were read under a word count guessed before the word list
    // loaded.
    DataFileWords(CorpusWords words, NoWordRuns noWords, uint32_t guessedWordCount);

    // Moves happen while nobody reads (loading, setting up).
    DataFileWords(DataFileWords&& other) noexcept { *this = std::move(other); }
    DataFileWords& operator=(DataFileWords&& other) noexcept;
    DataFileWords(const DataFileWords&) = delete;
    DataFileWords& operator=(const DataFileWords&) = delete;

    const uint32_t* get() const { return words_; }
    uint32_t operator[](size_t i) const { return words_[i]; }
    bool Mapped() const { return mapping_.data() != nullptr; }

    // The places that hold no word, once found; null: ask the words.
    const NoWordRuns* NoWords() const { return noWords_.load(std::memory_order_acquire); }
    // Finds the places of no word under wordCount among the count words and
    // lets readers use them; one thread at a time, while others may read.
    // Places found while reading under another guessed word count are found
    // anew; that happens as an engine loads, before any reader.
    void FindNoWords(uint32_t count, uint32_t wordCount);

private:
    const uint32_t* words_ = nullptr;
    std::atomic<const NoWordRuns*> noWords_{nullptr};
    CorpusWords memory_;
    qz::MappedFile mapping_;
    std::unique_ptr<NoWordRuns> noWordRuns_;
    int64_t guessedWordCount_ = -1;  // of runs found while reading; -1 otherwise
};

}  // namespace qav
