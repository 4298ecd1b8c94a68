/*
 * Writes the binary shards of the full-text index. Term2DocThread turns a shard's posting-text
 * lines into term-to-document chunks and registers each chunk's offset in the group term table.
 * Doc2TermThread rewrites a shard's field records so that terms become term numbers, sorted and
 * encoded. Both return false on the first unreadable input or unwritable output.
 */
#include "qav/fulltext/build/shard_writers.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "common/platform/binary_file.h"
#include "common/text/line_reader.h"
#include "common/text/text_utils.h"
#include "qav/fulltext/format/bm_files.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace bm {
namespace {

constexpr size_t kLineBuffer = 102400;

// One run of posting-text lines of a term, collected until the term changes.
class ChunkWriter {
public:
    // The writer and the table are held by reference and must outlive the ChunkWriter.
    ChunkWriter(qz::BinaryFileWriter& out, CHashTableBM& table, int shard) : out_(out), table_(table), shard_(shard) {}

    // The first piece is the term, and the rest are numbers. Consecutive lines with the same term
    // add to one chunk; a new term first flushes the previous one.
    bool Add(const std::string& line) {
        qz::SplitStringViews(line.c_str(), " ", pieces_);
        if (pieces_.empty()) return true;
        if (pieces_[0] != term_ && !Flush()) return false;
        term_ = pieces_[0];
        for (size_t i = 1; i < pieces_.size(); ++i) numbers_.push_back(ParseNumber(pieces_[i]));
        return true;
    }

    // A chunk is a u32 posting count followed by three u32 numbers per posting. Its start offset
    // is recorded in the table with the shard number. Example: 7 collected numbers make 2
    // postings, and 6 numbers are written.
    bool Flush() {
        if (term_.empty()) return true;
        const uint64_t offset = out_.position();
        // The table stores a 32-bit offset, so a chunk must start below 4 GiB.
        if (offset > UINT32_MAX) {
            QavLog("Error: term-to-document shard %d passes 4 GiB\n", shard_);
            return false;
        }
        const size_t postings = numbers_.size() / 3;
        out_.U32(static_cast<uint32_t>(postings));
        for (size_t i = 0; i < postings * 3; ++i) out_.U32(numbers_[i]);
        table_.AddChunk(term_, static_cast<uint32_t>(offset), static_cast<uint8_t>(shard_));
        term_.clear();
        numbers_.clear();
        return true;
    }

private:
    // strtoul of the piece alone (a number ends at the piece's end).
    static uint32_t ParseNumber(std::string_view piece) {
        // The piece is copied into a terminated buffer, because a string_view has no terminator of
        // its own; longer pieces go through a temporary string.
        char copy[32];
        if (piece.size() >= sizeof copy) return static_cast<uint32_t>(std::strtoul(std::string(piece).c_str(), nullptr, 10));
        piece.copy(copy, piece.size());
        copy[piece.size()] = '\0';
        return static_cast<uint32_t>(std::strtoul(copy, nullptr, 10));
    }

    qz::BinaryFileWriter& out_;
    CHashTableBM& table_;
    int shard_;
    std::string term_;
    std::vector<uint32_t> numbers_;
    std::vector<std::string_view> pieces_;  // of the line being added
};

}  // namespace

// The shard's posting text must already be grouped by term, since a term that reappears later
// would get a second chunk.
bool Term2DocThread(CHashTableBM& groupTable, const std::string& unitPath, int shard) {
    qz::LineReader lines(PostingTextPath(unitPath, shard), kLineBuffer, qz::LongLines::kSplit);
    qz::BinaryFileWriter out;
    if (!lines.ok() || !out.Create(TermToDocShardPath(unitPath, shard))) {
        QavLog("Error open the posting files of shard %d\n", shard);
        return false;
    }
    ChunkWriter chunks(out, groupTable, shard);
    std::string line;
    while (lines.Next(line) != qz::LineReader::kEnd)
        if (!chunks.Add(line)) return false;
    // The last term has no following term to trigger its write, so it is flushed here.
    if (!chunks.Flush()) return false;
    QavLogOnly("Processed %s\n", PostingTextPath(unitPath, shard).c_str());
    return out.Close();
}

// Every term of a field record must be in the merged table; an unknown term fails the shard.
bool Doc2TermThread(const CHashTableBM& mergedTable, const std::string& dataPath, int shard) {
    qz::BinaryFileReader in;
    qz::BinaryFileWriter out;
    if (!in.Open(FieldRecordPath(dataPath, shard)) || !out.Create(DocToTermShardPath(dataPath, shard))) {
        QavLog("Error open the field record files of shard %d\n", shard);
        return false;
    }
    std::vector<std::pair<uint32_t, uint32_t>> entries;  // term number, tf
    std::string entryBytes;
    while (!in.AtEnd()) {
        uint32_t tokens = 0;
        uint32_t terms = 0;
        // A record is tokens, a term count, and then a term text and a tf for each term. The check
        // treats each entry as at least 8 bytes, so a count the rest of the file cannot hold is
        // refused before the loop.
        if (!in.U32(&tokens) || !in.U32(&terms) || terms > in.remaining() / 8) return false;
        entries.clear();
        for (uint32_t j = 0; j < terms; ++j) {
            std::string term;
            uint32_t tf = 0;
            if (!in.LengthText(kMaxTermBytes + 1, &term) || !in.U32(&tf)) return false;
            const CHashNodeBM* node = mergedTable.GetHashNode(term);
            if (!node) return false;
            entries.emplace_back(node->termNumber, tf);
        }
        // Sorting orders entries by term number, then by tf.
        std::sort(entries.begin(), entries.end());
        entryBytes.clear();
        for (const auto& [number, tf] : entries) {
            if (!WriteEncode(number, tf, entryBytes)) {
                QavLog("nID过长！nID=%d\n", static_cast<int>(number));
                return false;
            }
        }
        // The output record keeps the token count and term count of the input, followed by the
        // encoded entries.
        out.U32(tokens);
        out.U32(terms);
        out.Bytes(entryBytes.data(), entryBytes.size());
    }
    return out.Close();
}

}  // namespace bm

}  // namespace qav
