// One data file's words as an engine's queries read them: straight from the
// file's mapping, or in memory where the system cannot map it (see
// LoadDataFiles). A mapping costs a start the mapping of the cached pages,
// where a copy costs every page of fresh memory, which the system zeroes
// first: half of a start. A file the system caches in small pages is copied
// onto huge pages once queries go on, when they first read it whole: a
// served engine's joins read its words at random over and over, and on small
// pages nearly every read misses the address translation cache.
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
    // How a file's mapping serves: as it is (the system maps its cached
    // pages in huge pieces, or it is too small for any), or until its words
    // are first read whole, when they are copied onto huge pages.
    enum class Mapping { kServes, kCopiedWhenReadWhole };
    // Reads the words of a whole file's mapping.
    explicit DataFileWords(qz::MappedFile mapping, Mapping serving = Mapping::kServes);
    // Takes over words read into memory with their places of no word, found
    // as they were read under a word count guessed before the word list
    // loaded.
    DataFileWords(CorpusWords words, NoWordRuns noWords, uint32_t guessedWordCount);

    // Moves happen while nobody reads (loading, setting up).
    DataFileWords(DataFileWords&& other) noexcept { *this = std::move(other); }
    DataFileWords& operator=(DataFileWords&& other) noexcept;
    DataFileWords(const DataFileWords&) = delete;
    DataFileWords& operator=(const DataFileWords&) = delete;

    // The words: a reader that keeps the pointer may read on from it while
    // the engine lives, even after a copy took its place.
    const uint32_t* get() const { return words_.load(std::memory_order_acquire); }
    uint32_t operator[](size_t i) const { return get()[i]; }
    bool Mapped() const { return mapping_.data() != nullptr; }
    // Whether words are these, as get() gives them now or gave them before.
    bool Holds(const uint32_t* words) const {
        return words == get() || (Mapped() && words == reinterpret_cast<const uint32_t*>(mapping_.data()));
    }

    // The places that hold no word, once found; null: ask the words.
    const NoWordRuns* NoWords() const { return noWords_.load(std::memory_order_acquire); }
    // Finds the places of no word under wordCount among the count words and
    // lets readers use them; one thread at a time, while others may read.
    // Places found while reading under another guessed word count are found
    // anew; that happens as an engine loads, before any reader. A mapping to
    // be copied when read whole is copied in the same pass, and readers then
    // get the copy.
    void FindNoWords(uint32_t count, uint32_t wordCount);

private:
    // Copies the mapping's count words onto huge pages while finding their
    // places of no word; where no memory can be had, only finds them.
    NoWordRuns CopyFindingNoWords(uint32_t count, uint32_t wordCount);

    std::atomic<const uint32_t*> words_{nullptr};
    std::atomic<const NoWordRuns*> noWords_{nullptr};
    CorpusWords memory_;
    qz::MappedFile mapping_;
    std::unique_ptr<NoWordRuns> noWordRuns_;
    int64_t guessedWordCount_ = -1;  // of runs found while reading; -1 otherwise
    bool copyWhenReadWhole_ = false;
};

}  // namespace qav
