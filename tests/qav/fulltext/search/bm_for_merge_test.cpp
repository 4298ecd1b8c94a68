// The merge work area through its own steps: AND, OR and NOT orders, the
// output's capacity, the base filter, and documents whose two prefilter bits
// both collide with another document's.
#include <gtest/gtest.h>

#include <optional>

#include "qav/fulltext/search/bm_search.h"
#include "slot_docs.h"

namespace {

using qav_bm_test::Docs;
using qav_bm_test::SlotDocs;

constexpr uint32_t kBits = 8;  // few bits, so that collisions are easy to find
constexpr uint32_t kD1 = 1000;

// A document other than kD1 whose bits in both bitmaps are kD1's.
uint32_t CollidingWithD1() {
    for (uint32_t d = kD1 + 1;; ++d)
        if (qav::Hash_Jenkins(d) % kBits == qav::Hash_Jenkins(kD1) % kBits &&
            qav::Hash_Tomas_Wang(d) % kBits == qav::Hash_Tomas_Wang(kD1) % kBits)
            return d;
}

// A document whose bits differ from kD1's in the first bitmap.
uint32_t ApartFromD1() {
    for (uint32_t d = kD1 + 1;; ++d)
        if (qav::Hash_Jenkins(d) % kBits != qav::Hash_Jenkins(kD1) % kBits) return d;
}

void Fill(qav::CBMRet& slot, int32_t capacity, const Docs& docs) {
    slot.BMRetInit(capacity);
    qav_bm_test::FillSlot(slot, docs);
}

TEST(BMForMerge, MergeStepsKeepTheirOrderAndMembershipIsExact) {
    const uint32_t d2 = CollidingWithD1();
    const uint32_t d3 = ApartFromD1();
    enum Op { kAnd, kOr, kNot, kCopy };
    const struct {
        Op op;
        Docs first;   // AND/OR: the smaller set S; NOT: P; copy: the slot
        Docs second;  // AND/OR: the larger set T; NOT: Q
        std::optional<std::pair<Docs, bool>> base;  // base set and include flag
        int32_t capacity;
        Docs expected;
    } cases[] = {
        {kAnd, {{0, 4}, {0, 1}, {1, 7}}, {{0, 1}, {1, 7}, {0, 9}, {0, 4}}, {}, 8, {{0, 4}, {0, 1}, {1, 7}}},
        {kAnd, {{0, 4}, {0, 1}}, {{1, 4}, {0, 1}}, {}, 8, {{0, 1}}},  // shards tell documents apart
        {kOr, {{0, 1}, {0, 2}}, {{0, 3}, {0, 2}, {0, 5}}, {}, 8, {{0, 3}, {0, 5}, {0, 1}, {0, 2}}},
        {kNot, {{0, 3}, {0, 1}, {0, 5}}, {{0, 1}}, {}, 8, {{0, 3}, {0, 5}}},
        {kCopy, {{0, 3}, {0, 1}}, {}, {}, 8, {{0, 3}, {0, 1}}},
        // Appends stop at the output's capacity.
        {kOr, {{0, 1}}, {{0, 3}, {0, 5}, {0, 7}}, {}, 2, {{0, 3}, {0, 5}}},
        {kNot, {{0, 3}, {0, 1}, {0, 5}, {0, 7}}, {{0, 1}}, {}, 2, {{0, 3}, {0, 5}}},
        // The base filter, keeping its documents or leaving them out.
        {kAnd, {{0, 1}, {0, 2}, {0, 3}}, {{0, 1}, {0, 2}, {0, 3}}, {{{{0, 2}}, true}}, 8, {{0, 2}}},
        {kOr, {{0, 1}}, {{0, 2}, {0, 3}}, {{{{0, 2}}, false}}, 8, {{0, 3}, {0, 1}}},
        {kNot, {{0, 1}, {0, 2}, {0, 3}}, {{0, 3}}, {{{{0, 1}}, false}}, 8, {{0, 2}}},
        {kCopy, {{0, 1}, {0, 2}}, {}, {{{{0, 2}, {1, 1}}, true}}, 8, {{0, 2}}},
        // d2's two bits are d1's: the bitmaps alone take d2 for d1. An AND
        // that cleared d2's bits would then miss d1, an OR or a NOT would
        // drop d2.
        {kAnd, {{0, kD1}}, {{0, d2}, {0, kD1}}, {}, 8, {{0, kD1}}},
        {kAnd, {{0, kD1}, {0, d3}}, {{0, d2}, {0, d3}}, {}, 8, {{0, d3}}},
        {kOr, {{0, kD1}}, {{0, d2}, {0, d3}}, {}, 8, {{0, d2}, {0, d3}, {0, kD1}}},
        {kNot, {{0, d2}, {0, d3}}, {{0, kD1}}, {}, 8, {{0, d2}, {0, d3}}},
        {kCopy, {{0, d2}}, {}, {{{{0, kD1}}, true}}, 8, {}},
    };
    for (const auto& c : cases) {
        qav::CBMSearch search;
        search.m_Condition.m_Base.ForMergeInit(kBits, &search);
        qav::CBMRet baseSlot;
        if (c.base) {
            Fill(baseSlot, 8, c.base->first);
            search.m_Condition.SetBase(&baseSlot, c.base->second);
        }
        qav::CForMergeBM area;
        area.ForMergeInit(kBits, &search);
        qav::CBMRet first, second, out;
        Fill(first, 8, c.first);
        Fill(second, 8, c.second);
        out.BMRetInit(c.capacity);
        bool done = false;
        switch (c.op) {
        case kAnd:
            done = area.SetHashTag(first) && area.SetRetInfoHash(second) && area.GetBMRet(first, out);
            break;
        case kOr:
            done = area.SetHashTag(first) && area.SetRetInfoHash_OR(first, second, out);
            break;
        case kNot:
            done = area.SetHashTag(second) && area.SetRetInfoHash_NOT(first, nullptr, out);
            break;
        case kCopy:
            done = area.GetBMRetEx(first, out);
            break;
        }
        EXPECT_TRUE(done);
        EXPECT_EQ(SlotDocs(out), c.expected) << "case " << (&c - cases);
        EXPECT_FALSE(out.m_bFree);
    }
    // The collision is real: after tagging d1, both of d2's bits are set.
    qav::CBMSearch search;
    qav::CForMergeBM area;
    area.ForMergeInit(kBits, &search);
    qav::CBMRet d1;
    Fill(d1, 1, {{0, kD1}});
    ASSERT_TRUE(area.SetHashTag(d1));
    EXPECT_TRUE(area.CheckTag0(d2) && area.CheckTag1(d2));
    EXPECT_TRUE(area.IsTagged(0, kD1));
    EXPECT_FALSE(area.IsTagged(0, d2));
}

TEST(BMForMerge, StepsRefuseMissingOwnersAndArrays) {
    qav::CBMSearch search;
    qav::CBMRet none, slot, out;
    Fill(slot, 2, {{0, 1}});
    out.BMRetInit(2);
    qav::CForMergeBM orphan;
    orphan.ForMergeInit(kBits);
    EXPECT_FALSE(orphan.SetHashTag(slot));
    EXPECT_FALSE(orphan.GetBMRetEx(slot, out));
    qav::CForMergeBM area;
    area.ForMergeInit(kBits, &search);
    EXPECT_FALSE(area.SetHashTag(none));
    EXPECT_FALSE(area.SetRetInfoHash(none));
    EXPECT_FALSE(area.GetBMRet(none, out));
    EXPECT_FALSE(area.SetRetInfoHash_OR(slot, none, out));
    EXPECT_FALSE(area.SetRetInfoHash_OR(none, slot, out));
    EXPECT_FALSE(area.SetRetInfoHash_NOT(none, &slot, out));
    EXPECT_EQ(out.m_nDocNum, 0);
}

TEST(BMForMerge, InsertAppendsWhatTheBaseFilterLetsThroughBelowTheCapacity) {
    qav::CBMSearch search;
    search.m_Condition.m_Base.ForMergeInit(kBits, &search);
    qav::CBMRet base;
    Fill(base, 4, {{0, 1}, {0, 2}, {0, 3}});
    search.m_Condition.SetBase(&base, true);
    qav::CBMRet slot;
    slot.BMRetInit(2);
    const struct {
        uint32_t doc;
        bool withSearch;
        bool appended;
    } cases[] = {{1, true, true}, {9, true, false}, {9, false, true}, {2, true, false}};  // the last: full
    for (const auto& c : cases)
        EXPECT_EQ(slot.Insert(0, 0, c.doc, 0, c.withSearch ? &search : nullptr), c.appended) << c.doc;
    EXPECT_EQ(SlotDocs(slot), (Docs{{0, 1}, {0, 9}}));
    EXPECT_FALSE(slot.m_bFree);
    qav::CBMRet typed;
    typed.BMRetInit(2);
    EXPECT_TRUE(typed.InsertType(1, 5, 7, 2, nullptr));
    EXPECT_EQ(SlotDocs(typed), (Docs{{2, 7}}));
    EXPECT_EQ(typed[0].field, 1);
    EXPECT_EQ(typed[0].termListOffset, 5u);
}

}  // namespace
