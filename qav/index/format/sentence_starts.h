// Where each sentence of a structured index begins, by data file: the keys
// the build writes to "Info/Corpus.ID", one a line. A sentence whose last
// word is a clause separator has no end mark "|" after it in its data file,
// so the start of the next sentence is the only thing that says where it
// ends; a search asks only there.
#pragma once

#include <cstdint>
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
    void Clear() { starts_.clear(); }
    // Whether sentence starts are known at all.
    bool Known() const { return !starts_.empty(); }
    // Whether the place of data file fileNo begins a sentence; false where
    // the starts are not known.
    bool StartsAt(uint8_t fileNo, int64_t place) const;
    // The first place of the sentence that holds place; -1 where unknown.
    int64_t StartOf(uint8_t fileNo, int64_t place) const;

private:
    // Ascending first places of the sentences of each data file.
    std::vector<std::vector<uint32_t>> starts_;
};

}  // namespace qav
