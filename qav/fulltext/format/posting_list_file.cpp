/*
 * Writes the posting list file and opens cursors on its lists. EncodePostingList turns a term's
 * postings and frequencies into LEB128 numbers. WritePostingListFile lays the lists out after a
 * header and an offset directory. PostingListFile::List gives PostingListCursor either the mapped
 * bytes or a copy read into the caller's buffer.
 */
#include "qav/fulltext/format/posting_list_file.h"

#include <algorithm>

#include "common/platform/binary_file.h"
#include "common/platform/byte_codec.h"
#include "qav/index/base/qav_log.h"

namespace qav::bm {

namespace {

void AppendNumber(std::string* out, uint64_t value) {
    while (value >= 0x80) {
        // Each byte carries the low 7 bits with the high bit set when more bytes follow: 300 is
        // written as 0xAC 0x02.
        out->push_back(static_cast<char>(value | 0x80));
        value >>= 7;
    }
    out->push_back(static_cast<char>(value));
}

uint64_t Zigzag(int64_t value) {
    // Zigzag maps 0 to 0, -1 to 1 and 1 to 2, so small differences of either sign take one byte.
    return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}

}  // namespace

std::string PostingListPath(const std::string& wordListPath) { return wordListPath + "_pl"; }

void EncodePostingList(const std::vector<unsigned char>& postings, const std::vector<PostingFreq>& freqs,
                       std::string* list) {
    int64_t lastKey = 0;
    uint32_t lastDoc = 0;
    // Walks from the last posting down to the first and counts by freqs.size(), so postings must
    // hold at least that many entries.
    for (size_t j = freqs.size(); j-- > 0;) {
        const Posting posting = DecodeDocOffset(postings.data(), j);
        const int64_t key = DocKey(posting.shard, posting.termListOffset);
        const bool first = j + 1 == freqs.size();
        // The first posting written carries its absolute key and each later one the difference
        // from the previous key, the order the cursor undoes.
        AppendNumber(list, first ? static_cast<uint64_t>(key) : Zigzag(lastKey - key));
        AppendNumber(list, first ? posting.docOffset : Zigzag(int64_t{lastDoc} - int64_t{posting.docOffset}));
        lastKey = key;
        lastDoc = posting.docOffset;
        const PostingFreq& freq = freqs[j];
        // Code 0 marks an unreadable record. Otherwise tf is stored plus one, so tf 0 still
        // differs from 0: tf 2 with field 3 gives head (3 << 3) | 3 = 27.
        const uint64_t code = freq.readable ? uint64_t{freq.tf} + 1 : 0;
        AppendNumber(list, code << 3 | std::min<uint32_t>(posting.field, kFieldInHead));
        if (posting.field >= kFieldInHead) AppendNumber(list, posting.field);
        if (freq.readable) AppendNumber(list, freq.dl);
    }
}

bool WritePostingListFile(const std::string& path, const std::vector<std::string>& lists) {
    qz::BinaryFileWriter out;
    if (!out.Create(path)) {
        QavLog("Error open %s\n", path.c_str());
        return false;
    }
    uint64_t bytes = 0;
    for (const std::string& list : lists) bytes += list.size();
    out.U32(kPostingListMagic);
    out.U32(kPostingListVersion);
    out.U32(static_cast<uint32_t>(lists.size()));
    // The zero word pads the header before the u64 total of list bytes.
    out.U32(0);
    out.I64(static_cast<int64_t>(bytes));
    uint64_t start = 0;
    for (const std::string& list : lists) {
        out.I64(static_cast<int64_t>(start));
        start += list.size();
    }
    // The directory holds T + 1 offsets; the last one equals the total B written in the header.
    out.I64(static_cast<int64_t>(start));
    for (const std::string& list : lists) out.Bytes(list.data(), list.size());
    if (!out.Close()) {
        QavLog("Error writing %s\n", path.c_str());
        return false;
    }
    return true;
}

bool PostingListFile::List(uint32_t termNumber, uint32_t postings, PostingListCursor* out,
                           std::vector<unsigned char>* bytes) const {
    uint64_t first = 0;
    uint64_t end = 0;
    if (!file_.Range(termNumber, &first, &end) || first == end) return false;
    // Without a buffer, or for a list longer than kReadListBytes, the cursor reads the mapping
    // directly.
    if (!bytes || end - first > kReadListBytes) {
        const unsigned char* units = file_.unitData();
        if (!units) return false;
        *out = PostingListCursor(units + first, units + end, postings);
        return true;
    }
    // The cursor points into bytes and stays valid only while bytes is unchanged.
    bytes->resize(end - first);
    if (!file_.ReadUnits(first, end - first, bytes->data())) return false;
    *out = PostingListCursor(bytes->data(), bytes->data() + bytes->size(), postings);
    return true;
}

}  // namespace qav::bm
