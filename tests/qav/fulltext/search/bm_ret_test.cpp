// Result slots and the merge work area on their own: copies, the copy
// through a filter, the hash of documents and the prefilter bitmaps.
#include "qav/fulltext/search/bm_ret.h"

#include <gtest/gtest.h>

#include <vector>

#include "slot_docs.h"

namespace {

using qav_bm_test::Docs;
using qav_bm_test::FillSlot;
using qav_bm_test::SlotDocs;

TEST(BMRet, CopyTakesTheRecordsThatFitAndTheInUseMark) {
    const struct {
        int32_t capacity;
        Docs source;
        Docs copied;
    } cases[] = {
        {4, {{0, 1}, {1, 2}}, {{0, 1}, {1, 2}}},
        {2, {{0, 1}, {0, 2}, {0, 3}}, {{0, 1}, {0, 2}}},  // never past the capacity
        {4, {}, {}},
    };
    for (const auto& c : cases) {
        qav::CBMRet source;
        qav::CBMRet copy;
        source.BMRetInit(8);
        copy.BMRetInit(c.capacity);
        FillSlot(copy, {{5, 5}});
        FillSlot(source, c.source);
        copy.Copy(source);
        EXPECT_EQ(SlotDocs(copy), c.copied);
        EXPECT_EQ(copy.m_bFree, source.m_bFree);
    }
}

TEST(BMRet, CopyThroughAFilterKeepsOrderAndCapacity) {
    const auto even = [](const qav::bm::Posting& r) { return r.docOffset % 2 == 0; };
    const Docs source = {{0, 1}, {0, 2}, {1, 4}, {0, 5}, {0, 6}};
    const struct {
        int32_t capacity;
        bool inPlace;
        Docs result;
    } cases[] = {
        {8, false, {{0, 2}, {1, 4}, {0, 6}}},
        {2, false, {{0, 2}, {1, 4}}},
        {8, true, {{0, 2}, {1, 4}, {0, 6}}},
    };
    for (const auto& c : cases) {
        qav::CBMRet slot;
        qav::CBMRet out;
        slot.BMRetInit(8);
        out.BMRetInit(c.capacity);
        FillSlot(slot, source);
        qav::CBMRet& target = c.inPlace ? slot : out;
        EXPECT_TRUE(qav::CForMergeBM::GetBMRetEx(slot, target, even));
        EXPECT_EQ(SlotDocs(target), c.result);
        EXPECT_FALSE(target.m_bFree);
    }
    qav::CBMRet none;
    qav::CBMRet out;
    out.BMRetInit(2);
    EXPECT_FALSE(qav::CForMergeBM::GetBMRetEx(none, out, even));
}

TEST(BMRet, HashEntriesAndLookupAreExactDocuments) {
    qav::CRetInfoBM entry;
    entry.SetRetInfo(3, 0xFFFFFFFFu);
    EXPECT_EQ(entry.m_nShard, 3);
    EXPECT_EQ(entry.m_nDocOffset, 0xFFFFFFFFu);
    EXPECT_EQ(entry.Key(), (uint64_t{3} << 32) | 0xFFFFFFFFu);

    qav::CForMergeBM area;
    area.ForMergeInit();
    area.Add2RetInfoHash(0, 5);
    area.Add2RetInfoHash(1, 7);
    const struct {
        uint8_t shard;
        uint32_t offset;
        bool found;
    } cases[] = {{0, 5, true}, {1, 7, true}, {1, 5, false}, {0, 7, false}, {0, 6, false}};
    for (const auto& c : cases) EXPECT_EQ(area.LookupHash(c.shard, c.offset), c.found) << c.offset;
    area.ClearHashList();
    EXPECT_FALSE(area.LookupHash(0, 5));
}

// The bits of a bitmap are hash mod the bit count: with 8 bits, documents
// whose hashes agree mod 8 share a bit.
uint32_t SharingBit(uint32_t (*hash)(uint32_t), uint32_t doc, uint32_t bits) {
    for (uint32_t other = doc + 1;; ++other)
        if (hash(other) % bits == hash(doc) % bits) return other;
}

TEST(BMRet, TagBitmapsSetAndTestOneBitPerDocument) {
    qav::CForMergeBM area;
    area.ForMergeInit(8);
    const uint32_t d = 1000;
    const uint32_t withD0 = SharingBit(qav::Hash_Jenkins, d, 8);
    const uint32_t withD1 = SharingBit(qav::Hash_Tomas_Wang, d, 8);
    area.SetTag0(d);
    area.SetTag1(d);
    const struct {
        uint32_t doc;
        bool tag0;
        bool tag1;
    } cases[] = {
        {d, true, true},
        {withD0, true, qav::Hash_Tomas_Wang(withD0) % 8 == qav::Hash_Tomas_Wang(d) % 8},
        {withD1, qav::Hash_Jenkins(withD1) % 8 == qav::Hash_Jenkins(d) % 8, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(area.CheckTag0(c.doc), c.tag0) << c.doc;
        EXPECT_EQ(area.CheckTag1(c.doc), c.tag1) << c.doc;
    }
    // Clearing one document's bit flips it: once clears it, twice sets it again.
    area.ClearTag0(d);
    EXPECT_FALSE(area.CheckTag0(withD0));
    EXPECT_TRUE(area.CheckTag1(d));
    area.ClearTag1(d);
    EXPECT_FALSE(area.CheckTag1(withD1));
    area.ClearTag0(d);
    EXPECT_TRUE(area.CheckTag0(d));
    area.ClearTag();
    EXPECT_FALSE(area.CheckTag0(d));
    EXPECT_FALSE(area.CheckTag1(d));

    // The two bitmaps are apart: setting A leaves B empty.
    area.ForMergeInit(1u << 20);
    area.SetTag0(d);
    EXPECT_TRUE(area.CheckTag0(d));
    EXPECT_FALSE(area.CheckTag1(d));
    EXPECT_FALSE(area.CheckTag0(d + 1));

    // Without bitmaps (a bit count of 0) nothing is set and every test fails,
    // instead of taking a hash mod 0.
    area.ForMergeInit(0);
    area.SetTag0(d);
    area.SetTag1(d);
    area.ClearTag0(d);
    EXPECT_FALSE(area.CheckTag0(d));
    EXPECT_FALSE(area.CheckTag1(d));
}

}  // namespace
