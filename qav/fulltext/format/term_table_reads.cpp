#include "qav/fulltext/format/term_table_reads.h"

#include <algorithm>
#include <limits>

#include "common/platform/byte_codec.h"

namespace qav::bm {

namespace {

// A record is read in a window this long first, which holds most records
// whole, then again as long as its first bytes say it is.
constexpr size_t kRecordWindow = 1024;
constexpr size_t kUnreadable = std::numeric_limits<size_t>::max();

// The bytes at offset into *bytes until parse reads a record of them: parse
// gives the offset after the record, or 0 with *wanted the bytes the record
// needs as far as those read tell (kUnreadable when they cannot be a record).
template <class Parse>
bool ReadRecordAt(const qz::PositionedFile& file, uint64_t offset, std::string* bytes, Parse parse) {
    if (offset >= file.size()) return false;
    size_t length = static_cast<size_t>(std::min<uint64_t>(kRecordWindow, file.size() - offset));
    for (;;) {
        bytes->clear();
        if (!file.AppendAt(offset, length, bytes)) return false;
        size_t wanted = kUnreadable;
        if (parse(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(), &wanted) != 0) return true;
        // A record that the bytes read should have held whole is damaged.
        if (wanted <= length || wanted == kUnreadable || wanted > file.size() - offset) return false;
        length = wanted;
    }
}

uint32_t U32At(const unsigned char* bytes, size_t at) { return qz::bytes::Load<uint32_t>(bytes + at); }

}  // namespace

bool ReadTermListHeaderAt(const qz::PositionedFile& file, CHashTableBM& table) {
    std::string bytes;
    return ReadRecordAt(file, 0, &bytes, [&table](const unsigned char* data, size_t size, size_t* wanted) {
        const size_t end = ReadTermListHeader(data, size, table);
        // N, then two counts of pairs of 8 bytes.
        size_t needed = 8;
        if (size >= needed) needed += 8 * size_t{U32At(data, 4)} + 4;
        if (size >= needed) needed += 8 * size_t{U32At(data, needed - 4)};
        *wanted = needed;
        return end;
    });
}

bool ReadTermRecordAt(const qz::PositionedFile& file, uint64_t offset, std::string* bytes, TermRecord* record) {
    return ReadRecordAt(file, offset, bytes, [record](const unsigned char* data, size_t size, size_t* wanted) {
        const size_t end = ReadTermRecord(data, size, 0, record);
        // Length and name, four counts, then 5 bytes a chunk.
        size_t needed = 4;
        if (size >= needed) needed += size_t{U32At(data, 0)} + 16;
        if (size >= needed) needed += 5 * size_t{U32At(data, needed - 4)};
        *wanted = size >= 4 && U32At(data, 0) > kMaxTermBytes ? kUnreadable : needed;
        return end;
    });
}

bool ReadWordEntryAt(const qz::PositionedFile& file, uint64_t offset, std::string* bytes, WordEntryView* entry) {
    return ReadRecordAt(file, offset, bytes, [entry](const unsigned char* data, size_t size, size_t* wanted) {
        const size_t end = ReadWordEntry(data, size, 0, entry);
        // Length, word, term number and idf; no word is longer than a term.
        *wanted = size < 4 ? 12 : U32At(data, 0) > kMaxTermBytes ? kUnreadable : 12 + size_t{U32At(data, 0)};
        return end;
    });
}

}  // namespace qav::bm
