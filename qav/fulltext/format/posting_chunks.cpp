/*
 * Collects a term's posting chunks as views into the mapped term-to-document shards, all or
 * nothing. MappedChunks succeeds only when every chunk lies whole in its shard and the chunk
 * counts add up exactly to the term's posting count. Otherwise it clears the list.
 */
#include "qav/fulltext/format/posting_chunks.h"

namespace qav::bm {

bool MappedChunks(const CHashNodeBM& node, const std::vector<qz::MappedFile>& unitShards,
                  std::vector<PostingChunk>* out) {
    out->clear();
    uint64_t held = 0;
    for (size_t c = 0; c < node.chunkOffsets.size() && c < node.chunkShards.size(); ++c) {
        const uint8_t shard = node.chunkShards[c];
        const unsigned char* head = shard < unitShards.size() ? unitShards[shard].At(node.chunkOffsets[c], 4) : nullptr;
        if (!head) break;
        const uint32_t count = qz::bytes::Load<uint32_t>(head);
        held += count;
        // held is 64-bit, so the sum of 32-bit counts cannot wrap before this check.
        if (held > node.postingCount) break;
        const unsigned char* entries =
            unitShards[shard].At(node.chunkOffsets[c] + size_t{4}, size_t{count} * kChunkEntryBytes);
        if (!entries) break;
        if (count > 0) out->push_back({entries, count, shard});
        // Success is possible only at the last chunk, and only when the counts add up exactly.
        if (c + 1 == node.chunkOffsets.size() && held == node.postingCount) return true;
    }
    out->clear();
    // A term with no postings and no chunks succeeds with an empty list.
    return node.postingCount == 0 && node.chunkOffsets.empty();
}

}  // namespace qav::bm
