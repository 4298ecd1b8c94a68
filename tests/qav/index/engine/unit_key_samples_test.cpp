/*
 * Checks that UnitKeySampleCache keeps what it holds within the byte budget given at construction,
 * charging each kept unit BytesFor(count) plus kEntryBytes. For returns a unit's samples, or
 * nullptr when they would pass what is left, and a unit kept once is found again later. Units
 * keeps its nodes in a deque, so references and pointers to earlier nodes stay valid as later ones
 * are added.
 */
#include "qav/index/engine/unit_key_samples.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>
#include <vector>

#include "qav/index/engine/hash_table.h"

namespace {

// Units whose records all lie in no data file: their samples say so, which
// is all the budget needs of them. Every unit reads the same records.
struct Units {
    // The largest unit any test here adds.
    static constexpr uint32_t kMostRecords = 64 * qav::UnitKeySamples::kStep;

    qav::CHashNode& Add(uint32_t count) {
        nodes.emplace_back("", qav::UNIT_POS_R);
        nodes.back().count = count;
        return nodes.back();
    }

    std::deque<qav::CHashNode> nodes;
    // Sized at 8 bytes a record for kMostRecords, so every unit added here reads within it.
    const std::vector<unsigned char> records = std::vector<unsigned char>(size_t{kMostRecords} * 8, 0);
};

qav::RecordCompareContext SortedContext() {
    qav::RecordCompareContext ctx;
    ctx.recordsInQueryOrder = true;
    return ctx;
}

// What the cache charges for one kept unit of count records; budgets are built from it so bytes()
// can be compared exactly.
size_t KeptCost(int64_t count) { return qav::UnitKeySamples::BytesFor(count) + qav::UnitKeySampleCache::kEntryBytes; }

TEST(UnitKeySampleCache, ManySmallUnitsStopAtTheBudgetWithWhatEachEntryCosts) {
    // Room for exactly 100 units of 2 records, so of the 150 the first 100 fit and the other 50
    // find nothing left.
    const size_t budget = 100 * KeptCost(2);
    qav::UnitKeySampleCache cache(budget);
    Units units;
    const auto ctx = SortedContext();
    int kept = 0;
    for (int i = 0; i < 150; ++i)
        if (cache.For(units.Add(2), ctx, units.records.data())) ++kept;
    EXPECT_EQ(kept, 100);
    EXPECT_EQ(cache.bytes(), budget);
    // A unit kept before is still found with the budget spent.
    EXPECT_NE(cache.For(units.nodes.front(), ctx, units.records.data()), nullptr);
}

TEST(UnitKeySampleCache, AUnitWhoseSamplesPassWhatIsLeftGoesWithoutAndSmallerOnesStillFit) {
    const size_t budget = KeptCost(Units::kMostRecords);
    qav::UnitKeySampleCache cache(budget);
    Units units;
    const auto ctx = SortedContext();
    ASSERT_NE(cache.For(units.Add(2), ctx, units.records.data()), nullptr);
    // A kMostRecords unit costs the whole budget, more than is left after the 2-record unit, so it
    // is refused and bytes() is unchanged.
    EXPECT_EQ(cache.For(units.Add(Units::kMostRecords), ctx, units.records.data()), nullptr);
    EXPECT_EQ(cache.bytes(), KeptCost(2));
    EXPECT_NE(cache.For(units.Add(32 * qav::UnitKeySamples::kStep), ctx, units.records.data()), nullptr);
    EXPECT_LE(cache.bytes(), budget);
}

TEST(UnitKeySampleCache, ThreadsMakingUnitsAtOnceKeepWithinTheBudget) {
    const size_t budget = 40 * KeptCost(qav::UnitKeySamples::kStep * 50);
    qav::UnitKeySampleCache cache(budget);
    Units units;
    const auto ctx = SortedContext();
    std::vector<qav::CHashNode*> nodes;
    for (int i = 0; i < 200; ++i) nodes.push_back(&units.Add(qav::UnitKeySamples::kStep * 50));
    std::vector<std::thread> threads;
    // Since 7 and 200 share no factor, (i * 7 + t * 50) % 200 reaches each unit once per thread;
    // thread 1 asks for 50, then 57, then 64.
    for (size_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Every thread asks for every unit, in its own order.
            for (size_t i = 0; i < nodes.size(); ++i)
                cache.For(*nodes[(i * 7 + t * 50) % nodes.size()], ctx, units.records.data());
        });
    for (std::thread& thread : threads) thread.join();
    // Forty equal entries fill the budget exactly, so racing threads must not have admitted a
    // forty-first.
    EXPECT_EQ(cache.bytes(), budget);
    int kept = 0;
    for (const qav::CHashNode* node : nodes)
        if (cache.For(*node, ctx, units.records.data())) ++kept;
    // Asking again admits none of the refused units.
    EXPECT_EQ(kept, 40);
}

}  // namespace
