// A term's chunks read in place give its postings exactly as the posting
// buffer does, or are refused when they do not hold exactly its postings.
#include "qav/fulltext/format/posting_chunks.h"

#include <gtest/gtest.h>

#include "common/platform/byte_codec.h"
#include "qav/fulltext/format/field_record.h"
#include "support/test_support.h"

namespace {

// A chunk at offset: u32 n, then n x {term-list offset, document offset, field}.
void AppendChunk(std::string& shard, uint32_t count, uint32_t first) {
    qz::bytes::Append<uint32_t>(shard, count);
    for (uint32_t i = 0; i < count; ++i)
        for (const uint32_t value : {first + i, 1000 + first + i, (first + i) % 3})
            qz::bytes::Append<uint32_t>(shard, value);
}

TEST(PostingChunks, ChunksInPlaceGiveThePostingsOfTheBufferOrAreRefused) {
    // Shard 0: chunks of 2, 0 and 3 postings at 0, 28 and 32; shard 1: one
    // of 4 at 0, whose count then claims more than the file holds.
    std::string zero, one;
    AppendChunk(zero, 2, 0);
    AppendChunk(zero, 0, 0);
    AppendChunk(zero, 3, 10);
    AppendChunk(one, 4, 20);
    qztest::TempDir dir;
    qztest::WriteFile(dir.file("u0"), zero);
    qztest::WriteFile(dir.file("u1"), one);
    std::vector<qz::MappedFile> shards(2);
    ASSERT_TRUE(shards[0].Open(dir.file("u0")));
    ASSERT_TRUE(shards[1].Open(dir.file("u1")));

    const struct {
        const char* name;
        std::vector<uint32_t> offsets;
        std::vector<uint8_t> shardOf;
        uint32_t postings;
        bool whole;
    } cases[] = {
        {"every chunk, an empty one between", {0, 28, 32, 0}, {0, 0, 0, 1}, 9, true},
        {"one chunk", {32}, {0}, 3, true},
        {"no chunk, no posting", {}, {}, 0, true},
        {"chunks hold fewer than counted", {0, 32}, {0, 0}, 9, false},
        {"chunks hold more than counted", {0, 32, 0}, {0, 0, 1}, 8, false},
        {"a shard the index lacks", {0, 32}, {0, 2}, 5, false},
        {"an offset past the shard", {0, 400}, {0, 0}, 5, false},
        {"a chunk cut by the shard's end", {0, 4}, {0, 1}, 6, false},
    };
    for (const auto& c : cases) {
        qav::bm::CHashNodeBM node;
        node.postingCount = c.postings;
        node.chunkOffsets = c.offsets;
        node.chunkShards = c.shardOf;
        std::vector<qav::bm::PostingChunk> chunks;
        ASSERT_EQ(qav::bm::MappedChunks(node, shards, &chunks), c.whole) << c.name;
        if (!c.whole) {
            EXPECT_TRUE(chunks.empty()) << c.name;
            continue;
        }
        const std::vector<unsigned char> buffer = qav::bm::ReadTermPostings(node, shards);
        size_t j = 0;
        for (const qav::bm::PostingChunk& chunk : chunks) {
            ASSERT_GT(chunk.count, 0u) << c.name;
            for (uint32_t i = 0; i < chunk.count; ++i, ++j) {
                const qav::bm::Posting expected = qav::bm::DecodeDocOffset(buffer.data(), j);
                const qav::bm::Posting got = chunk.At(i);
                EXPECT_TRUE(got.shard == expected.shard && got.termListOffset == expected.termListOffset &&
                            got.docOffset == expected.docOffset && got.field == expected.field)
                    << c.name << " posting " << j;
            }
        }
        EXPECT_EQ(j, c.postings) << c.name;
    }
}

}  // namespace
