// The word list of an index as the engine serves it: the file stays mapped
// and the tables keep only where entries start, four bytes an identifier and
// a quarter byte a word of the text order, so that a start checks every
// entry once and writes a few dozen fresh pages for its tables instead of
// copying every text twice or keeping a view of each (sixteen or twenty-four
// bytes an entry, a page fault every 4 KB).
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

namespace qav {

class MappedWordList {
public:
    // Maps the word list file at path and checks every entry of both
    // sections; false, with where the read stopped in stop, when the file
    // cannot be mapped, is 4 GB or longer (EFBIG: its places must fit the
    // tables), or is not a whole, sound word list.
    bool Open(const std::string& path, ReadStop& stop);
    void Close();

    uint32_t size() const { return static_cast<uint32_t>(byId_.size()); }
    // Text of an identifier; none outside [0, size()).
    std::optional<std::string_view> Text(int64_t id) const {
        if (id < 0 || static_cast<uint64_t>(id) >= byId_.size()) return std::nullopt;
        return TextAt(byId_[static_cast<size_t>(id)]);
    }
    // Identifier of a word by binary search over the kept places of the text
    // order and a walk through the entries after one; -1 if absent.
    int32_t Word2No(std::string_view text) const;

private:
    bool Read(ReadStop& stop);
    // The text whose length field starts at byte at of the file, which Read
    // found sound.
    std::string_view TextAt(uint32_t at) const {
        const unsigned char* length = file_.data() + at;
        return {reinterpret_cast<const char*>(length + sizeof(uint32_t)), qz::bytes::Load<uint32_t>(length)};
    }

    qz::MappedFile file_;
    // Where the length field of an entry starts: of every sixteenth of the
    // text order (the first, the seventeenth...), and of every identifier.
    std::vector<uint32_t> byText_;
    qz::WrittenWholeArray<uint32_t> byId_;
};

}  // namespace qav
