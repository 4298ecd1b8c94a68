// The posting list file ("WordList" path + "_pl"), written by the build
// beside the index's other files: every term's postings with what a ranked
// search needs of each, contiguous and compact, so that a term's first
// search reads a few pages of it where the shards' chunks and the term
// frequency file take a page per chunk and four times the bytes. An index
// without it is read as before.
//   header:    u32 magic "QZPL", u32 version 1, u32 term count T, u32 0,
//              u64 bytes B of the lists
//   directory: T + 1 u64, where the list of term number t starts among the
//              lists; the last is B. An empty list: the build left the term
//              to its chunks (they did not hold its postings in order).
//   lists:     per term its postings from the last (highest field-record
//              key) to the first, each as unsigned LEB128 numbers:
//                key:   the first posting's field-record key
//                       (shard << 32 | term-list offset), then each zigzag
//                       (previous key - key)
//                doc:   the first posting's document offset, then each
//                       zigzag (previous offset - offset)
//                head:  (c << 3) | min(field, 7), then the field when it
//                       is 7 or more; c = 0 leaves the posting's frequency
//                       to its field record, else the term frequency is
//                       c - 1 and the field length follows
//                dl:    the field length, when c > 0
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qav/fulltext/format/field_record.h"
#include "qav/fulltext/format/term_numbered_file.h"

namespace qav::bm {

std::string PostingListPath(const std::string& wordListPath);  // "%s_pl"

constexpr uint32_t kPostingListMagic = 0x4C505A51;  // "QZPL"
constexpr uint32_t kPostingListVersion = 1;
constexpr size_t kPostingListHeaderBytes = kTermNumberedHeaderBytes;
// Longest list read with a read call: longer ones fill more fresh memory than
// the faults of their mapped pages cost.
constexpr uint64_t kReadListBytes = 8192;
// A head's field bits; 7 says that the field follows.
constexpr uint32_t kFieldInHead = 7;

inline int64_t Unzigzag(uint64_t value) {
    return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}

// One posting as the list gives it; freq.readable is false where the list
// leaves it to the field record.
struct ListedPosting {
    int64_t fieldKey = 0;
    uint32_t docOffset = 0;
    uint8_t field = 0;
    PostingFreq freq;

    Posting AsPosting() const {
        Posting posting;
        posting.shard = static_cast<uint8_t>(static_cast<uint64_t>(fieldKey) >> 32);
        posting.termListOffset = static_cast<uint32_t>(fieldKey);
        posting.docOffset = docOffset;
        posting.field = field;
        return posting;
    }
};

// Appends to *list the postings (10-byte entries) of a term with what their
// field records give (freqs, one a posting), the last posting first.
void EncodePostingList(const std::vector<unsigned char>& postings, const std::vector<PostingFreq>& freqs,
                       std::string* list);

// The file of the lists by term number. False, with a message, when it
// cannot be written.
bool WritePostingListFile(const std::string& path, const std::vector<std::string>& lists);

// Reads one term's list from its last posting to its first. Every read is
// bounded by the list: a list that ends early, holds a number too long, or
// has bytes left after its last posting is damaged, and Next says so.
class PostingListCursor {
public:
    PostingListCursor() = default;
    PostingListCursor(const unsigned char* begin, const unsigned char* end, uint32_t postings)
        : at_(begin),
          end_(end),
          uncheckedEnd_(end - begin >= kLongestPosting ? end - kLongestPosting + 1 : begin),
          left_(postings) {}

    // The next posting into *out; false after the last or when the list is
    // damaged (damaged() then tells). Away from the list's end no number
    // can pass it, so that a walk over many postings reads them unchecked.
    [[gnu::always_inline]] bool Next(ListedPosting* out) {
        if (left_ == 0) return false;
        if (!(at_ < uncheckedEnd_ ? Decode<false>(out) : Decode<true>(out))) return Damaged();
        // The last posting must end the list.
        return --left_ != 0 || at_ == end_ || Damaged();
    }
    bool damaged() const { return damaged_; }

private:
    static constexpr int kNumberBytes = 10;  // of a u64 in LEB128
    static constexpr std::ptrdiff_t kLongestPosting = 5 * kNumberBytes;

    // Reads one number at at, moving it past; false when it runs past end
    // or over kNumberBytes. Most numbers of a list take one byte, so that
    // case returns first; the position is the caller's local, so that it
    // stays in a register through a posting.
    template <bool kChecked>
    static bool Number(const unsigned char*& at, const unsigned char* end, uint64_t* out) {
        if (kChecked && at == end) return false;
        uint64_t value = *at++;
        if (value < 0x80) {
            *out = value;
            return true;
        }
        value &= 0x7F;
        for (int shift = 7; shift < 7 * kNumberBytes && (!kChecked || at < end); shift += 7) {
            const unsigned char byte = *at++;
            value |= uint64_t{byte & 0x7Fu} << shift;
            if (!(byte & 0x80)) {
                *out = value;
                return true;
            }
        }
        return false;
    }

    // Kept inline in the walk, as Next is: a call per posting costs a
    // frequent term's search about a tenth of its time.
    template <bool kChecked>
    [[gnu::always_inline]] bool Decode(ListedPosting* out);
    // Nothing more is read of a damaged list.
    bool Damaged() {
        damaged_ = true;
        left_ = 0;
        return false;
    }

    const unsigned char* at_ = nullptr;
    const unsigned char* end_ = nullptr;
    const unsigned char* uncheckedEnd_ = nullptr;  // where a posting could pass end_
    uint32_t left_ = 0;
    bool first_ = true;
    bool damaged_ = false;
    int64_t key_ = 0;
    uint32_t doc_ = 0;
};

template <bool kChecked>
inline bool PostingListCursor::Decode(ListedPosting* out) {
    uint64_t key = 0, doc = 0, head = 0, dl = 0;
    const unsigned char* at = at_;
    bool read = Number<kChecked>(at, end_, &key) && Number<kChecked>(at, end_, &doc) &&
                Number<kChecked>(at, end_, &head);
    uint64_t field = head & kFieldInHead;
    const uint64_t code = head >> 3;
    if (read && field == kFieldInHead) read = Number<kChecked>(at, end_, &field);
    if (read && code > 0) read = Number<kChecked>(at, end_, &dl);
    at_ = at;
    if (!read) return false;
    key_ = first_ ? static_cast<int64_t>(key) : key_ - Unzigzag(key);
    doc_ = static_cast<uint32_t>(first_ ? doc : static_cast<uint64_t>(int64_t{doc_} - Unzigzag(doc)));
    first_ = false;
    out->fieldKey = key_;
    out->docOffset = doc_;
    out->field = static_cast<uint8_t>(field);
    // Without a branch: dl is 0 where the code leaves the frequency out.
    out->freq = {code > 0, static_cast<uint32_t>(dl), static_cast<uint32_t>(code - (code > 0))};
    return true;
}

class PostingListFile {
public:
    // Maps the file; false, with a message naming it, when it cannot be
    // mapped or its header, directory end or size disagree.
    bool Open(const std::string& path) { return file_.Open(path, {kPostingListMagic, kPostingListVersion, 1}); }
    void Close() { file_.Close(); }
    bool loaded() const { return file_.loaded(); }

    // A cursor on the term's list into *out; false when the file has no list
    // for the term (no such number, an empty list or a directory entry out
    // of bounds). Given bytes, a list of at most kReadListBytes is read into
    // it with a read call, and the cursor reads it there as long as bytes
    // lives unchanged; any other list is read in the mapping: a term's first
    // searches read its list once or twice, and a page of the mapping read
    // for the first time costs a fault that on some virtual machines
    // outweighs a read call many times.
    bool List(uint32_t termNumber, uint32_t postings, PostingListCursor* out,
              std::vector<unsigned char>* bytes = nullptr) const;

private:
    TermNumberedFile file_;
};

}  // namespace qav::bm
