// Where each sentence of a structured index begins, by data file: the keys
// the build writes to "Info/Corpus.ID", one a line. A sentence whose last
// word is a clause separator has no end mark "|" after it in its data file,
// so the start of the next sentence is the only thing that says where it
// ends; a search asks only there.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qav {

class SentenceStarts {
public:
    // Reads an identifier file of the data files whose word counts (header
    // and tail blocks included) are given. False, holding nothing, when it
    // cannot be read, a line is no identifier line, or a key names no data
    // file, lies outside its words or comes before the key above it.
    bool Load(const std::string& path, const std::vector<uint32_t>& fileLengths);
    // The same at the first question asked (Known, StartsAt, StartOf): most
    // queries never ask, and a start need not read the file for them. A
    // file that does not load is logged and leaves the starts unknown.
    void LoadWhenAsked(const std::string& path, const std::vector<uint32_t>& fileLengths);
    void Clear() { loaded_.reset(); }
    // Whether there is a file to ask, without reading it.
    bool Listed() const { return loaded_ != nullptr; }
    // Whether sentence starts are known.
    bool Known() const { return Starts() != nullptr; }
    // Whether the place of data file fileNo begins a sentence; false where
    // the starts are not known.
    // Inline: the walks over millions of hits ask it.
    bool StartsAt(uint8_t fileNo, int64_t place) const {
        const Bits* starts = Starts();
        if (!starts || fileNo >= starts->size() || place < 0) return false;
        const std::vector<uint64_t>& bits = (*starts)[fileNo];
        const uint64_t at = static_cast<uint64_t>(place);
        return at / 64 < bits.size() && (bits[at / 64] >> (at % 64) & 1) != 0;
    }
    // The first place of the sentence that holds place; -1 where unknown.
    int64_t StartOf(uint8_t fileNo, int64_t place) const;

private:
    // One bit a place of each data file, set where a sentence begins: a
    // search asks at many places of a hit's walk, and a bit is read at once
    // where a search of a list of starts would take twenty reads. It is the
    // smaller too, a sentence holding more than a few words.
    using Bits = std::vector<std::vector<uint64_t>>;
    struct Loaded {
        std::once_flag once;
        // The bits once read, for the questions after the first.
        std::atomic<const Bits*> ready{nullptr};
        // Set once the file has failed to load: a walk asks for every
        // record, and the questions after the first answer at once.
        std::atomic<bool> failed{false};
        std::string path;
        std::vector<uint32_t> fileLengths;
        bool ok = false;
        Bits bits;
    };
    // The bits, read at the first call; null where unknown.
    const Bits* Starts() const {
        if (!loaded_) return nullptr;
        const Bits* bits = loaded_->ready.load(std::memory_order_acquire);
        if (bits || loaded_->failed.load(std::memory_order_relaxed)) return bits;
        return FirstStarts();
    }
    const Bits* FirstStarts() const;

    std::unique_ptr<Loaded> loaded_;
};

}  // namespace qav
