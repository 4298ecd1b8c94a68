/*
 * Reads what a search needs straight from the mapped shards: a term's postings gathered from its
 * chunks in the term-to-document shards, and, for one posting, its field record in a
 * document-to-term shard, where a binary search finds the term's frequency. Every read goes
 * through MappedFile::At. Where At returns null, each function stops or returns an empty result
 * instead of reading past the mapping.
 */
#include "qav/fulltext/format/field_record.h"

#include <algorithm>

#include "common/platform/byte_codec.h"
#include "qav/fulltext/format/posting_chunks.h"

namespace qav {

int32_t RecordTermFreq(BMRecord record, uint32_t termNumber) {
    if (record.size() < 4) return -1;
    // The count is capped by the entries that actually fit: a 14-byte record claiming 100 entries
    // is searched as min(100, 2) = 2. Entries must ascend by term number for the search to work.
    const size_t k = std::min<size_t>(qz::bytes::Load<uint32_t>(record.data()), (record.size() - 4) / 5);
    size_t low = 0;
    size_t high = k;
    while (low < high) {
        const size_t mid = (low + high) / 2;
        const unsigned char* entry = record.data() + 4 + 5 * mid;
        const uint32_t number = qz::bytes::Load<uint32_t>(entry) >> 4;
        // The low nibble of the head is multiplied by 256 and the fifth byte added, which rebuilds
        // the 12-bit tf as DecodeEntry does.
        if (number == termNumber) return static_cast<int32_t>((qz::bytes::Load<uint32_t>(entry) & 0xF) * 256 + entry[4]);
        if (number < termNumber) low = mid + 1;
        else high = mid;
    }
    return -1;
}

namespace bm {

BMRecord FieldRecordAt(const qz::MappedFile& shard, uint32_t offset, uint32_t* dl) {
    const unsigned char* head = shard.At(offset, 8);  // dl, k
    if (!head) return BMRecord();
    // The view starts at k, after dl, and spans k's 4 bytes plus k entries, so RecordTermFreq sees
    // the count first. For k = 3 the size is 19 bytes.
    const size_t size = 4 + size_t{qz::bytes::Load<uint32_t>(head + 4)} * kDocTermEntryBytes;
    const unsigned char* record = shard.At(offset + size_t{4}, size);
    if (!record) return BMRecord();
    *dl = qz::bytes::Load<uint32_t>(head);
    return BMRecord(record, size);
}

std::vector<unsigned char> ReadTermPostings(const CHashNodeBM& node, const std::vector<qz::MappedFile>& unitShards) {
    // The buffer is zeroed so that entries left unfilled after an early stop read as zero.
    std::vector<unsigned char> buffer(size_t{node.postingCount} * kPostingEntryBytes, 0);
    uint32_t loaded = 0;
    for (size_t c = 0; c < node.chunkOffsets.size(); ++c) {
        const uint8_t shard = node.chunkShards[c];
        if (shard >= unitShards.size()) break;
        const qz::MappedFile& file = unitShards[shard];
        const unsigned char* head = file.At(node.chunkOffsets[c], 4);
        if (!head) break;
        const uint32_t k = qz::bytes::Load<uint32_t>(head);
        const uint32_t first = loaded;
        loaded += k;
        // Stops when the chunks would hold more than postingCount or the running sum wraps around.
        // Chunks copied before that stay in the buffer.
        if (loaded > node.postingCount || loaded < first) break;
        const unsigned char* triples = file.At(node.chunkOffsets[c] + size_t{4}, kChunkEntryBytes * k);
        if (!triples) break;
        for (uint32_t j = 0; j < k; ++j, triples += kChunkEntryBytes)
            EncodeDocOffset(buffer.data(), first + j, PostingChunk::Decode(shard, triples));
    }
    return buffer;
}

uint32_t ChunkedPostings(const CHashNodeBM& node, const std::vector<qz::MappedFile>& unitShards) {
    uint32_t counted = 0;
    for (size_t c = 0; c < node.chunkOffsets.size(); ++c) {
        const unsigned char* head = node.chunkShards[c] < unitShards.size()
                                        ? unitShards[node.chunkShards[c]].At(node.chunkOffsets[c], 4)
                                        : nullptr;
        // A head that names no shard or lies outside its shard adds nothing to the count.
        if (head) counted += qz::bytes::Load<uint32_t>(head);
    }
    return counted;
}

PostingFreq ReadPostingFreq(const std::vector<qz::MappedFile>& dataShards, const Posting& posting,
                            uint32_t termNumber) {
    PostingFreq freq;
    if (posting.shard >= dataShards.size()) return freq;
    const BMRecord record = FieldRecordAt(dataShards[posting.shard], posting.termListOffset, &freq.dl);
    freq.readable = static_cast<bool>(record);
    // RecordTermFreq gives -1 both for an absent term and for an empty record, and this becomes tf
    // 0. readable is what tells an unreadable record apart.
    freq.tf = static_cast<uint32_t>(std::max(RecordTermFreq(record, termNumber), 0));
    return freq;
}

}  // namespace bm

}  // namespace qav
