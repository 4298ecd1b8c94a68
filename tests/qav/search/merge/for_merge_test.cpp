// The merge work area: set-up, growth and the prefilter bitmaps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

#include "qav/search/merge/for_merge.h"

namespace {

TEST(ForMerge, InitSizesPoolAndClearsReusedArrays) {
    qav::CForMerge area;
    ASSERT_TRUE(area.ForMergeInit(16, 64, nullptr));
    EXPECT_EQ(16, area.m_nBucketCount);
    EXPECT_EQ(64, area.m_nPoolCapacity);
    EXPECT_EQ(64, area.m_nTagSize);

    qav::CRetInfoEx* entry = area.NewEntry();
    ASSERT_NE(nullptr, entry);
    // Copying a hit into a chained entry keeps the chain.
    entry->next = area.NewEntry();
    qav::CRetInfo hit = qav::ClearedRetInfo();
    hit.position = 42;
    entry->SetRetInfo(hit);
    EXPECT_EQ(42u, entry->position);
    EXPECT_EQ(&area.m_Pool[1], entry->next);
    area.m_Buckets[3] = entry;
    area.m_BucketCount[1][3] = 1;
    area.SetTag(0, 5);
    ASSERT_TRUE(area.HasTag(0, 5));

    ASSERT_TRUE(area.ForMergeInit(16, 64, nullptr));
    EXPECT_EQ(nullptr, area.m_Buckets[3]);
    EXPECT_EQ(0, area.m_BucketCount[1][3]);
    EXPECT_FALSE(area.HasTag(0, 5));
    EXPECT_EQ(0, area.m_nPoolUsed);
}

TEST(ForMerge, TagsAddressBitHModSizeOfEachBitmap) {
    qav::CForMerge area;
    ASSERT_TRUE(area.ForMergeInit(0, 80, nullptr));
    area.SetTag(0, 80 + 9);  // bit 9: byte 1, bit 1
    EXPECT_EQ(0x02, area.m_Tag[0][1]);
    EXPECT_TRUE(area.HasTag(0, 9));
    EXPECT_FALSE(area.HasTag(1, 9));
    EXPECT_FALSE(area.HasTag(0, 10));
    area.ClearTag();
    EXPECT_FALSE(area.HasTag(0, 9));

    // No bitmap: nothing is tagged and nothing divides by zero.
    qav::CForMerge bare;
    bare.SetTag(0, 7);
    EXPECT_FALSE(bare.HasTag(0, 7));
}

TEST(ForMerge, PrepareGrowsToTheInputsAndNeverShrinks) {
    qav::CForMerge area;
    ASSERT_TRUE(area.ForMergeInit(4, 10, nullptr));
    ASSERT_TRUE(area.PrepareForMerge(100, 7));
    EXPECT_EQ(25, area.m_nBucketCount);  // larger / 4
    EXPECT_EQ(70, area.m_nTagSize);      // 10 x smaller
    EXPECT_GE(area.m_nPoolCapacity, 100);

    ASSERT_TRUE(area.PrepareForMerge(8, 1));
    EXPECT_EQ(25, area.m_nBucketCount);
    EXPECT_EQ(70, area.m_nTagSize);
    for (int i = 0; i < area.m_nPoolCapacity; ++i) ASSERT_NE(nullptr, area.NewEntry());
    EXPECT_EQ(nullptr, area.NewEntry());
}

// Areas set up one after another on a thread, of mapped sizes, as searches
// make them: each finds its arrays zeroed, whether the one before gave them
// back untouched or wrote them (entries hung on buckets and tags, also into
// arrays a merge's growth set up).
TEST(ForMerge, EachAreaOfAThreadStartsZeroedWhateverTheOneBeforeWrote) {
    enum Use { kNone, kWrite, kGrowAndWrite };
    std::thread([] {
        const int kBuckets = 1 << 16;
        const int kTagBytes = 10 << 16;  // a growth for 1 << 16 hits makes the same
        Use before = kNone;
        for (const Use use : {kNone, kWrite, kNone, kGrowAndWrite, kNone, kNone}) {
            qav::CForMerge area;
            ASSERT_TRUE(area.ForMergeInit(use == kGrowAndWrite ? 16 : kBuckets, use == kGrowAndWrite ? 64 : kTagBytes,
                                          nullptr));
            if (use == kGrowAndWrite) {
                ASSERT_TRUE(area.PrepareForMerge(int64_t{kBuckets} * 4, kTagBytes / 10));
            }
            ASSERT_EQ(kBuckets, area.m_nBucketCount);
            for (int i = 0; i < kBuckets; ++i) {
                ASSERT_EQ(nullptr, area.m_Buckets[i]) << "after use " << before;
                ASSERT_EQ(0, area.m_BucketCount[0][i] | area.m_BucketCount[1][i]) << "after use " << before;
            }
            for (int map = 0; map < 2; ++map)
                for (int i = 0; i < kTagBytes; ++i) ASSERT_EQ(0, area.m_Tag[map][i]) << "after use " << before;
            for (int i = 0; use != kNone && i < 1000; ++i) {
                qav::CRetInfoEx* entry = area.NewEntry();
                ASSERT_NE(nullptr, entry);
                const size_t bucket = static_cast<size_t>(i) * 61 % kBuckets;
                area.m_Buckets[bucket] = entry;
                area.m_BucketCount[0][bucket] = 1;
                area.SetTagKey(static_cast<uint32_t>(i));
            }
            area.ForMergeExit();
            before = use;
        }
    }).join();
}

}  // namespace
