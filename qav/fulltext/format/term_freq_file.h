// The term frequency file ("WordList" path + "_tf"), written by the build
// beside the index's other files: for every posting of every term, in the
// order of the term's postings, the field length of the posting's field
// record and the term's frequency in it. A ranked search reads a term's
// postings with it in one pass instead of one field record (a random read
// and a binary search) per posting. An index without it is read as before.
//   header:    u32 magic "QZTF", u32 version 1, u32 term count T, u32 0,
//              u64 posting count P
//   directory: T + 1 u64, the first entry of term number t; the last is P
//   entries:   P u32, tf << 20 | dl; a dl of kReadTheRecord leaves both to the
//              field record (a field that long, or a record the build could
//              not read)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/platform/byte_codec.h"
#include "qav/fulltext/format/field_record.h"
#include "qav/fulltext/format/term_numbered_file.h"
#include "qav/fulltext/format/term_table.h"

namespace qav::bm {

std::string TermFreqPath(const std::string& wordListPath);  // "%s_tf"

constexpr uint32_t kTermFreqMagic = 0x46545A51;  // "QZTF"
constexpr uint32_t kTermFreqVersion = 1;
constexpr size_t kTermFreqHeaderBytes = kTermNumberedHeaderBytes;
constexpr size_t kTermFreqEntryBytes = 4;
constexpr uint32_t kReadTheRecord = 0xFFFFF;

// The entry of a posting whose field record gave freq.
uint32_t EncodeTermFreq(const PostingFreq& freq);
// The file of entries, those of term number t from starts[t] to
// starts[t + 1]. False, with a message, when it cannot be written.
bool WriteTermFreqFile(const std::string& path, const std::vector<uint64_t>& starts,
                       const std::vector<uint32_t>& entries);

class TermFreqFile {
public:
    // Maps the file; false, with a message naming it, when it cannot be
    // mapped or its header, directory end or size disagree.
    bool Open(const std::string& path) { return file_.Open(path, {kTermFreqMagic, kTermFreqVersion, kTermFreqEntryBytes}); }
    void Close() { file_.Close(); }
    bool loaded() const { return file_.loaded(); }

    // The entries of the term, or null when the file has no such term number
    // or holds another number of postings for it.
    const unsigned char* Entries(uint32_t termNumber, uint32_t postings) const;
    // Entry j of a term's entries; not readable when it leaves the posting
    // to its field record.
    static PostingFreq Decode(const unsigned char* entries, size_t j) {
        const uint32_t entry = qz::bytes::Load<uint32_t>(entries + j * kTermFreqEntryBytes);
        PostingFreq freq;
        if ((entry & kReadTheRecord) == kReadTheRecord) return freq;
        freq.readable = true;
        freq.dl = entry & kReadTheRecord;
        freq.tf = entry >> 20;
        return freq;
    }

private:
    TermNumberedFile file_;
};

}  // namespace qav::bm
