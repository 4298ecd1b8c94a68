// The document table of an index as the engine serves it: the file stays
// mapped, its end keys are read where they lie and its names are views into
// it, found through four bytes of place a document, so that a start checks
// every document once and writes a few dozen fresh pages instead of a string
// and two copies of the key for each of tens of thousands of documents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/byte_codec.h"
#include "common/platform/huge_pages.h"
#include "common/platform/mapped_file.h"
#include "qav/index/format/read_stop.h"

namespace qav {

class MappedOrgTable {
public:
    // Maps the document table file at path and checks every document; false
    // when the file cannot be opened (quietly: an index may have none), and
    // also, logging "Error open %s !\n" and the reason, when it is 4 GB or
    // longer (its places must fit the table) or not a whole, sound table.
    bool Open(const std::string& path);
    void Close();
    // A sound table has at least its count.
    bool IsOpen() const { return file_.size() > 0; }

    uint32_t size() const { return static_cast<uint32_t>(names_.size()); }
    // The size() end keys, 8 bytes each, one after another in the file
    // (where they need not be aligned).
    const unsigned char* EndBytes() const { return file_.data() + kEndsAt; }
    // End key and name of document i (< size()).
    int64_t End(uint32_t i) const { return qz::bytes::Load<int64_t>(EndBytes() + sizeof(int64_t) * i); }
    std::string_view Name(uint32_t i) const {
        const unsigned char* length = file_.data() + names_[i];
        return {reinterpret_cast<const char*>(length + sizeof(uint32_t)), qz::bytes::Load<uint32_t>(length)};
    }

private:
    // The end keys follow the document count.
    static constexpr size_t kEndsAt = sizeof(uint32_t);

    bool Read(ReadStop& stop);

    qz::MappedFile file_;
    // Where the length field of each document's name starts.
    qz::WrittenWholeArray<uint32_t> names_;
};

}  // namespace qav
