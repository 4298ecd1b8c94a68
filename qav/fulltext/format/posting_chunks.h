// A term's postings where they lie: its chunks in the mapped term-to-document
// shards, for a walk that reads them in place instead of copying every
// posting into a buffer first.
#pragma once

#include <cstdint>
#include <vector>

#include "common/platform/byte_codec.h"
#include "common/platform/mapped_file.h"
#include "qav/fulltext/format/bm_files.h"
#include "qav/fulltext/format/term_table.h"

namespace qav::bm {

constexpr size_t kChunkEntryBytes = 12;  // u32 term-list offset, u32 document offset, u32 field

// The postings of one chunk: count entries of kChunkEntryBytes.
struct PostingChunk {
    const unsigned char* entries;
    uint32_t count;
    uint8_t shard;

    Posting At(uint32_t i) const { return Decode(shard, entries + size_t{i} * kChunkEntryBytes); }
    // The posting whose entry lies at entry, in a chunk of shard; what
    // ReadTermPostings makes of it.
    static Posting Decode(uint8_t shard, const unsigned char* entry) {
        Posting posting;
        posting.shard = shard;
        posting.termListOffset = qz::bytes::Load<uint32_t>(entry);
        posting.docOffset = qz::bytes::Load<uint32_t>(entry + 4);
        posting.field = static_cast<uint8_t>(qz::bytes::Load<uint32_t>(entry + 8));
        return posting;
    }
};

// The term's chunks that hold postings, in the order of its postings, into
// *out; false (and *out empty) unless every chunk lies whole within its shard
// and together they hold exactly the term's posting count, the case in which
// they give the postings ReadTermPostings reads.
bool MappedChunks(const CHashNodeBM& node, const std::vector<qz::MappedFile>& unitShards,
                  std::vector<PostingChunk>* out);

}  // namespace qav::bm
