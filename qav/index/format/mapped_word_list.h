// The word list of an index as the engine serves it: the file stays mapped
// and every text is a view into it, so a start reads each entry once to
// check it and note where it lies instead of copying every text twice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/mapped_file.h"
#include "qav/index/format/read_stop.h"

namespace qav {

class MappedWordList {
public:
    // Maps the word list file at path and checks every entry of both
    // sections; false, with where the read stopped in stop, when the file
    // cannot be mapped or is not a whole, sound word list.
    bool Open(const std::string& path, ReadStop& stop);
    void Close();

    uint32_t size() const { return static_cast<uint32_t>(byId_.size()); }
    // Text of an identifier; none outside [0, size()).
    std::optional<std::string_view> Text(int64_t id) const {
        if (id < 0 || static_cast<uint64_t>(id) >= byId_.size()) return std::nullopt;
        return byId_[static_cast<size_t>(id)];
    }
    // Identifier of a word by binary search over the text order; -1 if absent.
    int32_t Word2No(std::string_view text) const;

private:
    struct TextEntry {
        std::string_view text;
        uint32_t id;
    };

    bool Read(ReadStop& stop);

    qz::MappedFile file_;
    std::vector<TextEntry> byText_;
    std::vector<std::string_view> byId_;
};

}  // namespace qav
