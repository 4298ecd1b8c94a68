// The word places file: where the entries of the index's word list file
// start, as a start would find them walking the file, written by the build
// beside it (its path with ".places" appended). A start maps it instead of
// walking every entry of both sections of the word list.
//
// Layout (little-endian): the 8 bytes "QAVWPLAC", u32 version (1), u32 word
// count, u64 size and u64 digest (DigestBytes) of the word list file it was
// made from; the place of every entry of the identifier order (u32 each),
// then the place of every kWordTextStride-th entry of the text order (the
// first, the seventeenth..., u32 each). The file ends there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/platform/mapped_file.h"

namespace qav {

constexpr const char kWordPlacesSuffix[] = ".places";

inline std::string WordPlacesPath(const std::string& wordListPath) { return wordListPath + kWordPlacesSuffix; }

// The text order keeps the place of every this many-th entry: a look-up
// reads on through at most as many entries of the word list file.
constexpr uint32_t kWordTextStride = 16;

inline size_t WordTextPlaceCount(uint32_t words) { return (size_t{words} + kWordTextStride - 1) / kWordTextStride; }

// Where the entries of a word list file start, wherever the places lie.
struct WordPlaces {
    const uint32_t* by_id = nullptr;  // every entry of the identifier order
    uint32_t count = 0;
    const uint32_t* by_text = nullptr;  // WordTextPlaceCount(count) entries of the text order
};

// The word list file a places file was made from.
struct WordListIdentity {
    uint64_t size = 0;
    uint64_t digest = 0;
};

// Writes places to path; false when it cannot be written whole.
bool WriteWordPlacesFile(const std::string& path, const WordPlaces& places, const WordListIdentity& made_from);

// A places file mapped, its header checked: its counts add up to its size,
// and it was made from the word list file it is to serve.
class WordPlacesMap {
public:
    // False, with a warning that names path and why, when the file cannot be
    // mapped, is not a whole places file of this version, or was made from
    // another word list file than wordList.
    bool Open(const std::string& path, const WordListIdentity& wordList);
    void Close() {
        file_.Close();
        places_ = WordPlaces();
    }
    // Empty until a file is open.
    const WordPlaces& places() const { return places_; }

private:
    qz::MappedFile file_;
    WordPlaces places_;
};

}  // namespace qav
