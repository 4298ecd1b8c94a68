/*
 * Writes and reads the per-posting frequency file, built on TermNumberedFile's frame.
 * EncodeTermFreq packs one posting's tf and dl into a u32. WriteTermFreqFile writes the header,
 * the starts directory and all entries. Entries asks the frame for a term's range and returns a
 * pointer into the mapped units.
 */
#include "qav/fulltext/format/term_freq_file.h"

#include "common/platform/binary_file.h"
#include "common/platform/byte_codec.h"
#include "qav/index/base/qav_log.h"

namespace qav::bm {

std::string TermFreqPath(const std::string& wordListPath) { return wordListPath + "_tf"; }

uint32_t EncodeTermFreq(const PostingFreq& freq) {
    // tf takes the high 12 bits and dl the low 20. For example, tf 3 and dl 100 give 3 × 1048576 +
    // 100 = 3145828. An unreadable posting, or a dl of 0xFFFFF or more, gives all ones, whose low
    // 20 bits equal kReadTheRecord, which Decode treats as unreadable.
    return freq.readable && freq.dl < kReadTheRecord ? freq.tf << 20 | freq.dl : 0xFFFFFFFF;
}

bool WriteTermFreqFile(const std::string& path, const std::vector<uint64_t>& starts,
                       const std::vector<uint32_t>& entries) {
    // starts holds one entry more than there are terms, and its last entry, the posting count,
    // goes into the header.
    const uint32_t terms = static_cast<uint32_t>(starts.size() - 1);
    qz::BinaryFileWriter out;
    if (!out.Create(path)) {
        QavLog("Error open %s\n", path.c_str());
        return false;
    }
    out.U32(kTermFreqMagic);
    out.U32(kTermFreqVersion);
    out.U32(terms);
    // This padding u32 fills bytes 12 to 15, so the 64-bit unit count lands at byte 16, where
    // TermNumberedFile::Open reads it.
    out.U32(0);
    out.I64(static_cast<int64_t>(starts[terms]));
    out.Bytes(starts.data(), starts.size() * sizeof(uint64_t));
    out.Bytes(entries.data(), entries.size() * kTermFreqEntryBytes);
    if (!out.Close()) {
        QavLog("Error writing %s\n", path.c_str());
        return false;
    }
    return true;
}

const unsigned char* TermFreqFile::Entries(uint32_t termNumber, uint32_t postings) const {
    uint64_t first = 0;
    uint64_t end = 0;
    // A count that differs from the caller's postings gives null, so entries are never paired with
    // a different posting list.
    if (!file_.Range(termNumber, &first, &end) || end - first != postings) return nullptr;
    const unsigned char* entries = file_.unitData();
    return entries ? entries + first * kTermFreqEntryBytes : nullptr;
}

}  // namespace qav::bm
