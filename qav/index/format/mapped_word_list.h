// The word list of an index as the engine serves it: the file stays mapped
// and the tables keep only where entries start, four bytes an identifier and
// a quarter byte a word of the text order. They come from the places file
// the build writes beside the list (word_places_file.h) where a sound one
// is given, or from a walk that checks every entry once and writes a few
// dozen fresh pages, instead of copying every text twice or keeping a view
// of each (sixteen or twenty-four bytes an entry, a page fault every 4 KB).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/byte_codec.h"
#include "common/platform/huge_pages.h"
#include "common/platform/mapped_file.h"
#include "qav/index/format/read_stop.h"
#include "qav/index/format/word_places_file.h"

namespace qav {

class MappedWordList {
public:
    // Maps the word list file at path; false, with where the read stopped
    // in stop, when the file cannot be mapped, is 4 GB or longer (EFBIG: its
    // places must fit the tables), or is not a whole, sound word list. The
    // places of its entries are taken from the places file at placesPath
    // when one is given that opens for the file `identity` names (the file
    // at path, as the caller verified it) and holds its word count; else
    // every entry of both sections is walked and checked.
    bool Open(const std::string& path, ReadStop& stop, const std::string& placesPath = std::string(),
              const WordListIdentity& identity = WordListIdentity());
    void Close();

    uint32_t size() const { return places_.count; }
    // Text of an identifier; none outside [0, size()).
    std::optional<std::string_view> Text(int64_t id) const {
        if (id < 0 || id >= int64_t{places_.count}) return std::nullopt;
        return TextAt(places_.by_id[id]);
    }
    // Identifier of a word by binary search over the kept places of the text
    // order and a walk through the entries after one; -1 if absent.
    int32_t Word2No(std::string_view text) const;
    // Where the entries start, for a places file.
    const WordPlaces& places() const { return places_; }
    // Whether they came from a places file.
    bool placesFromFile() const { return placesFile_.places().by_id != nullptr; }

private:
    bool Read(ReadStop& stop);
    // The text whose length field starts at byte at of the file; none where
    // it would leave the file (a places file that does not fit the list).
    std::optional<std::string_view> TextAt(uint32_t at) const {
        if (file_.size() < sizeof(uint32_t) || at > file_.size() - sizeof(uint32_t)) return std::nullopt;
        const unsigned char* length = file_.data() + at;
        const uint32_t bytes = qz::bytes::Load<uint32_t>(length);
        if (bytes > file_.size() - sizeof(uint32_t) - at) return std::nullopt;
        return std::string_view(reinterpret_cast<const char*>(length + sizeof(uint32_t)), bytes);
    }

    qz::MappedFile file_;
    // The places a walk found: of every kWordTextStride-th entry of the text
    // order, and of every identifier. Empty where a places file gave them.
    std::vector<uint32_t> byText_;
    qz::WrittenWholeArray<uint32_t> byId_;
    WordPlacesMap placesFile_;
    WordPlaces places_;  // into the walk's tables or the places file
};

}  // namespace qav
