// Reading a term's postings and the field records they point at, straight
// from the mapped shard files: what the engine does for a search and the
// builder for the term frequency file, which must agree to the bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/platform/mapped_file.h"
#include "qav/fulltext/format/bm_files.h"
#include "qav/fulltext/format/term_table.h"

namespace qav {

// A record of a shard file: a view of a mapping of the file, valid while the
// mapping stays. An empty view stands for a record that could not be read.
class BMRecord {
public:
    BMRecord() = default;
    BMRecord(const unsigned char* data, size_t size) : data_(data), size_(size) {}
    // A view of bytes the caller keeps.
    BMRecord(const std::vector<unsigned char>& bytes) : data_(bytes.data()), size_(bytes.size()) {}  // NOLINT

    const unsigned char* data() const { return data_; }
    size_t size() const { return size_; }
    const unsigned char* begin() const { return data_; }
    const unsigned char* end() const { return data_ + size_; }
    explicit operator bool() const { return data_ != nullptr; }
    bool operator==(const BMRecord& other) const { return data_ == other.data_ && size_ == other.size_; }
    bool operator!=(const BMRecord& other) const { return !(*this == other); }

private:
    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
};

// Term frequency of termNumber in a document-to-term record (u32 count k,
// then k 5-byte entries ascending by term number), or -1 when the record
// does not hold the term.
int32_t RecordTermFreq(BMRecord record, uint32_t termNumber);

namespace bm {

// The field record at offset of a document-to-term shard: u32 count k, then
// k 5-byte entries; its field length goes to *dl. Empty when the shard ends
// before the record does.
BMRecord FieldRecordAt(const qz::MappedFile& shard, uint32_t offset, uint32_t* dl);

// The term's postings as 10-byte entries, postingCount of them, read from its
// chunks in the term-to-document shards; the chunks end at the first that
// names no shard, lies outside its shard or holds more than the count, and
// entries they leave unfilled stay zero.
std::vector<unsigned char> ReadTermPostings(const CHashNodeBM& node, const std::vector<qz::MappedFile>& unitShards);
// The postings the term's chunk heads count, for a term whose chunks all lie
// in their shards.
uint32_t ChunkedPostings(const CHashNodeBM& node, const std::vector<qz::MappedFile>& unitShards);

// What a ranked search needs of one posting of a term: whether its field
// record could be read, the record's field length and the term's frequency
// in it (0 when the record does not hold the term).
struct PostingFreq {
    bool readable = false;
    uint32_t dl = 0;
    uint32_t tf = 0;
};
PostingFreq ReadPostingFreq(const std::vector<qz::MappedFile>& dataShards, const Posting& posting,
                            uint32_t termNumber);

}  // namespace bm

}  // namespace qav
