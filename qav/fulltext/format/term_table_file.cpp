/*
 * Writes and reads the term table file, and builds and writes the word list with idf.
 * WriteTermList writes N and the per-field document and token counts, then each named term's
 * record in bucket order. LoadTermList walks the same layout with ReadTermListHeader and
 * ReadTermRecord and appends each record through AddTermRecord, so loaded terms keep the file's
 * order. The readers return 0 for bytes that fail a check; a real end offset is never 0, because
 * the header alone takes at least 12 bytes. ToWordList places a table's numbered terms by term
 * number, and Write2File writes them in that order and again as text sorted by idf.
 */
#include "qav/fulltext/format/term_table_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/platform/binary_file.h"
#include "common/platform/byte_codec.h"
#include "common/platform/mapped_file.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace bm {
namespace {

// The map iterates by ascending field, so pairs are written in field order, in the layout
// ReadCountPairs reads back.
void WriteCountPairs(qz::BinaryFileWriter& out, const std::map<uint32_t, uint32_t>& pairs) {
    out.U32(static_cast<uint32_t>(pairs.size()));
    for (const auto& [field, count] : pairs) {
        out.U32(field);
        out.U32(count);
    }
}

// Longest word a word list entry holds, and its fixed part: i32 length, i32
// number, f32 idf.
constexpr uint32_t kMaxWordBytes = 2047;
constexpr size_t kWordEntryFixedBytes = 12;

// u32 count, then count x {u32 field, u32 value}, at *offset of bytes; false
// when they end too soon.
bool ReadCountPairs(const unsigned char* bytes, size_t size, size_t* offset, std::map<uint32_t, uint32_t>& pairs) {
    // Subtracting instead of adding keeps the check from wrapping; callers keep *offset within
    // size.
    if (size - *offset < 4) return false;
    const uint32_t count = qz::bytes::Load<uint32_t>(bytes + *offset);
    *offset += 4;
    // Dividing the bytes left by 8 bounds count without multiplying it: with 20 bytes left a count
    // of 2 passes and 3 fails, so the loop never reads past size.
    if (count > (size - *offset) / 8) return false;
    for (uint32_t i = 0; i < count; ++i, *offset += 8)
        pairs[qz::bytes::Load<uint32_t>(bytes + *offset)] = qz::bytes::Load<uint32_t>(bytes + *offset + 4);
    return true;
}

}  // namespace

double Idf(uint32_t documents, uint32_t df) {
    // Example: N 1000 and df 10 give ln(990.5 / 10.5 + 1), about 4.56; the added 1 keeps idf above
    // 0 even when df equals N (N 10, df 10 gives about 0.047).
    const uint32_t others = documents - df;
    return std::log((others + 0.5) / (df + 0.5) + 1);
}

// The header goes first so that the first term record starts right after the second pair list,
// where ReadTermListHeader's returned offset points.
bool WriteTermList(const std::string& path, CHashTableBM& table) {
    qz::BinaryFileWriter out;
    if (!out.Create(path)) return false;
    out.U32(table.m_nDocNum);
    WriteCountPairs(out, table.m_FieldDocs);
    WriteCountPairs(out, table.m_FieldTokens);
    for (const CHashNodeBM* node : table.InBucketOrder())
        if (!node->name.empty()) node->WriteHashNode(out);
    return out.Close();
}

// Each chunk takes 5 bytes, an offset then a shard, the step ReadTermRecord uses; chunkShards is
// read at every index of chunkOffsets, so it must be at least as long.
bool CHashNodeBM::WriteHashNode(qz::BinaryFileWriter& out) const {
    out.LengthText(name);
    out.U32(termNumber);
    out.U32(df);
    out.U32(postingCount);
    out.U32(static_cast<uint32_t>(chunkOffsets.size()));
    for (size_t i = 0; i < chunkOffsets.size(); ++i) {
        out.U32(chunkOffsets[i]);
        out.U8(chunkShards[i]);
    }
    return true;
}

// The loop stops at a failed read or at the file's end, and the result is true only if the last
// read succeeded: a bad header or a cut last record makes the load false, while records read
// before it stay appended.
bool LoadTermList(const std::string& path, CHashTableBM& table) {
    qz::MappedFile file;
    if (!file.Open(path)) return false;
    size_t offset = ReadTermListHeader(file.data(), file.size(), table);
    for (TermRecord record; offset != 0 && offset < file.size();) {
        offset = ReadTermRecord(file.data(), file.size(), offset, &record);
        if (offset != 0) AddTermRecord(table, record);
    }
    return offset != 0;
}

size_t ReadTermListHeader(const unsigned char* bytes, size_t size, CHashTableBM& table) {
    if (size < 4) return 0;
    table.m_nDocNum = qz::bytes::Load<uint32_t>(bytes);
    size_t offset = 4;
    if (!ReadCountPairs(bytes, size, &offset, table.m_FieldDocs) ||
        !ReadCountPairs(bytes, size, &offset, table.m_FieldTokens))
        return 0;
    for (const auto& [field, tokens] : table.m_FieldTokens) {
        const auto docs = table.m_FieldDocs.find(field);
        // Integer division: 1050 tokens over 100 documents give 10, and 50 tokens over 100 give 0,
        // which is stored as 1. A field that has documents but no token count gets no average.
        const uint32_t average = docs == table.m_FieldDocs.end() || docs->second == 0 ? 0 : tokens / docs->second;
        table.m_FieldAvgLen[field] = average == 0 ? 1 : average;
    }
    return offset;
}

size_t ReadTermRecord(const unsigned char* bytes, size_t size, size_t offset, TermRecord* record) {
    // Checking offset > size first keeps size - offset from wrapping.
    if (offset > size || size - offset < 4) return 0;
    const uint32_t length = qz::bytes::Load<uint32_t>(bytes + offset);
    offset += 4;
    // The 16 bytes are the four counts after the name, so every load below is in bounds once this
    // passes; the widening keeps length + 16 from overflowing a 32-bit size_t.
    if (length > kMaxTermBytes || size - offset < uint64_t{length} + 16) return 0;
    record->name = std::string_view(reinterpret_cast<const char*>(bytes + offset), length);
    offset += length;
    record->termNumber = qz::bytes::Load<uint32_t>(bytes + offset);
    record->df = qz::bytes::Load<uint32_t>(bytes + offset + 4);
    record->postingCount = qz::bytes::Load<uint32_t>(bytes + offset + 8);
    record->chunkCount = qz::bytes::Load<uint32_t>(bytes + offset + 12);
    offset += 16;
    // As with the pairs, dividing by 5 bounds the count: 12 bytes left allow 2 chunks.
    if (record->chunkCount > (size - offset) / 5) return 0;
    // chunks points into bytes and stays valid only as long as they do; AddTermRecord copies the
    // chunks out.
    record->chunks = bytes + offset;
    return offset + size_t{5} * record->chunkCount;
}

CHashNodeBM& AddTermRecord(CHashTableBM& table, const TermRecord& record) {
    CHashNodeBM& node = table.AddLoadedWord(record.name, record.termNumber, record.df, record.postingCount);
    node.chunkOffsets.reserve(record.chunkCount);
    node.chunkShards.reserve(record.chunkCount);
    for (uint32_t i = 0; i < record.chunkCount; ++i) {
        // Widening i before multiplying keeps 5 * i from wrapping in 32 bits.
        node.chunkOffsets.push_back(qz::bytes::Load<uint32_t>(record.chunks + 5 * size_t{i}));
        node.chunkShards.push_back(record.chunks[5 * size_t{i} + 4]);
    }
    return node;
}

size_t ReadWordEntry(const unsigned char* bytes, size_t size, size_t offset, WordEntryView* entry) {
    if (offset > size || size - offset < kWordEntryFixedBytes) return 0;
    const uint32_t length = qz::bytes::Load<uint32_t>(bytes + offset);
    // After the first check, size - offset - 12 cannot wrap; the word must fit in what is left
    // beyond the 12 fixed bytes.
    if (length > kMaxWordBytes || size - offset - kWordEntryFixedBytes < length) return 0;
    if (entry) {
        entry->word = std::string_view(reinterpret_cast<const char*>(bytes + offset + 4), length);
        entry->termNumber = qz::bytes::Load<int32_t>(bytes + offset + 4 + length);
        // memcpy copies the four idf bytes as they lie, with no alignment needed at offset + 8 +
        // length.
        std::memcpy(&entry->idf, bytes + offset + 8 + length, sizeof entry->idf);
    }
    return offset + kWordEntryFixedBytes + length;
}

void CWordListBM::ToWordList(CHashTableBM& table) {
    // Entries are sized by m_nTermCount. A number that no term holds keeps an entry with an empty
    // word, number 0 and idf 0; where two terms share a number, the later one in bucket order
    // wins.
    entries.assign(table.m_nTermCount, WordEntryBM{});
    for (const CHashNodeBM* node : table.InBucketOrder()) {
        if (node->termNumber == kNoTermNumber || node->termNumber >= entries.size()) continue;
        WordEntryBM& entry = entries[node->termNumber];
        entry.word = node->name;
        entry.termNumber = static_cast<int32_t>(node->termNumber);
        entry.idf = static_cast<float>(Idf(table.m_nDocNum, node->df));
    }
}

bool CWordListBM::Write2File(const std::string& path) const {
    const std::string textPath = path + "_InfoXY";
    qz::BinaryFileWriter out;
    if (!out.Create(path)) {
        QavLog("Error open %s!\n", path.c_str());
        return false;
    }
    std::FILE* text = std::fopen(textPath.c_str(), "wb");
    if (!text) {
        QavLog("Error open %s!\n", textPath.c_str());
        return false;
    }
    out.I32(static_cast<int32_t>(entries.size()));
    for (const WordEntryBM& entry : entries) {
        out.I32(static_cast<int32_t>(entry.word.size()));
        out.Bytes(entry.word.data(), entry.word.size());
        out.I32(entry.termNumber);
        uint32_t idfBits = 0;
        static_assert(sizeof idfBits == sizeof entry.idf);
        // The idf goes out as its raw four bytes through U32, which ReadWordEntry copies back with
        // memcpy.
        std::memcpy(&idfBits, &entry.idf, sizeof idfBits);
        out.U32(idfBits);
    }
    std::vector<const WordEntryBM*> byIdf;
    for (const WordEntryBM& entry : entries) byIdf.push_back(&entry);
    // The stable sort keeps term-number order among equal idf values.
    std::stable_sort(byIdf.begin(), byIdf.end(), [](const auto* a, const auto* b) { return a->idf > b->idf; });
    for (const WordEntryBM* entry : byIdf) std::fprintf(text, "%s %.6f\n", entry->word.c_str(), entry->idf);
    const bool textOk = std::ferror(text) == 0;
    // Single & makes fclose and out.Close() both run even when an earlier step has failed.
    return (std::fclose(text) == 0) & textOk & out.Close();
}

}  // namespace bm

}  // namespace qav
