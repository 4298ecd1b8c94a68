// The walks behind context lines: when results are sampled or paged, the
// sample stride, pages with duplicates, early stops, totals, the approximate
// flag and the time limit. Records carry their sentence key in the position
// field; the acceptance test is the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "qav/search/atom/atom_ret.h"
#include "qav/search/rows/context_walk.h"
#include "qav/index/format/offset_record_fields.h"
#include "qav/search/merge/qav_ret.h"
#include "qav/search/filter/query_clock.h"
#include "qav/search/search_fixture.h"

namespace {

// Records of the given sentence positions, one segment each run.
class RecordRuns {
public:
    // Widths below 9 give 8-byte records, and widths 9 and up give 9-byte records. Wider runs are
    // padded with zero bytes up to the width. Each run becomes one segment with its own width and
    // record count.
    void AddRun(const std::vector<uint32_t>& positions, uint8_t width = 8) {
        std::vector<unsigned char> bytes;
        for (uint32_t p : positions) {
            const std::vector<unsigned char> r = searchtest::Record(p, 0, 0, 0, width < 9 ? 8 : 9);
            bytes.insert(bytes.end(), r.begin(), r.end());
            bytes.resize(bytes.size() + (width > 9 ? width - 9 : 0));
        }
        runs_.push_back(std::move(bytes));
        widths_.push_back(width);
        counts_.push_back(static_cast<int32_t>(positions.size()));
    }
    // A run of count consecutive sentence positions starting at from.
    void AddRange(uint32_t from, uint32_t count) {
        std::vector<uint32_t> positions(count);
        for (uint32_t i = 0; i < count; ++i) positions[i] = from + i;
        AddRun(positions);
    }
    // The runs as an atom result; the runs must outlive it.
    void Fill(qav::CAtomRet& result) const {
        // Room for one more segment than there are runs.
        ASSERT_TRUE(result.AtomRetInit(static_cast<int>(runs_.size()) + 1));
        result.Take();
        for (size_t i = 0; i < runs_.size(); ++i)
            ASSERT_TRUE(result.AddSegment(runs_[i].data(), 0, counts_[i], widths_[i]));
    }

private:
    std::vector<std::vector<unsigned char>> runs_;
    std::vector<uint8_t> widths_;
    std::vector<int32_t> counts_;
};

// What one walk produced, for the checks.
struct Walked {
    qav::ContextWalkResult result;
    std::vector<uint64_t> rows;  // keys in row order
    int64_t tested = 0;          // acceptance tests run
};

// Accepts every record whose position is not in rejected.
Walked WalkAtom(const RecordRuns& runs, const qav::ContextWalkSetup& setup,
                std::function<bool(uint32_t)> acceptPosition = [](uint32_t) { return true; }) {
    qav::CAtomRet result;
    runs.Fill(result);
    Walked out;
    std::unordered_set<uint64_t> seen;
    // Each walk starts with an empty seen set. The accept callback counts its calls, uses the
    // record's offset field as the sentence key and defers to acceptPosition.
    out.result = qav::WalkAtomContext(
        result, setup, seen,
        [&](const unsigned char* record, uint8_t, uint64_t& key) {
            ++out.tested;
            key = qav::GetOffset(record);
            return acceptPosition(qav::GetOffset(record));
        },
        [&](uint64_t key) { out.rows.push_back(key); });
    return out;
}

qav::ContextWalkSetup PageSetup(int page, int pageSize, bool hasLimits = false, bool conditions = false) {
    qav::ContextWalkSetup setup;
    setup.page = page;
    // A page size of -1 becomes 1024, as WhichWalkAndStride checks.
    setup.pageSize = qav::NormalContextPageSize(pageSize);
    setup.hasLimits = hasLimits;
    // Limit ranges always mean conditions.
    setup.conditions = conditions || hasLimits;
    return setup;
}

class ContextWalkTest : public testing::Test {
protected:
    void TearDown() override {
        // Clears the time limit and restarts the clock, so a test that timed itself out does not
        // affect the next one.
        qav::g_nQueryTimeoutMs = 0;
        qav::g_queryStartTime = std::chrono::steady_clock::now();
    }
    static void StartTimedOut() {
        qav::g_nQueryTimeoutMs = 1;
        // A 1 ms limit with a start one second back, so the walk is already over its time when it
        // begins.
        qav::g_queryStartTime = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    }
};

TEST_F(ContextWalkTest, WhichWalkAndStride) {
    EXPECT_EQ(qav::NormalContextPageSize(-1), 1024);
    EXPECT_EQ(qav::NormalContextPageSize(7), 7);
    struct Case {
        bool hasLimits;
        int64_t hits;
        int pageSize;
        bool sampled;
    } cases[] = {
        {false, 200000, 100, false},
        {false, 200001, 100, true},
        {true, 300000, 100, false},  // limit ranges: always paged
        {false, 300000, 0, false},   // no page to fill
    };
    // Sampling is chosen only without limits, with more than 200,000 hits, and with a page to
    // fill.
    for (const Case& c : cases) EXPECT_EQ(qav::UseSampledWalk(c.hasLimits, c.hits, c.pageSize), c.sampled) << c.hits;
    // Without conditions the stride is hits divided by page size in whole numbers: 300,000 /
    // 100,000 = 3. With conditions, 1,000,000 hits and a page of 1,000 give 10,000.
    EXPECT_EQ(qav::SampleStride(false, 300000, 100000), 3);
    EXPECT_EQ(qav::SampleStride(false, 250000, 100000), 2);  // below 3: 2
    EXPECT_EQ(qav::SampleStride(false, 1000000, 1000), 1000);
    EXPECT_EQ(qav::SampleStride(true, 1000000, 1000), 10000);
}

TEST_F(ContextWalkTest, TwoHundredThousandHitsArePagedOneMoreSampled) {
    RecordRuns paged;
    paged.AddRange(0, 200000);
    // Exactly 200,000 records stays paged.
    Walked w = WalkAtom(paged, PageSetup(0, 100));
    ASSERT_EQ(w.rows.size(), 100u);
    EXPECT_EQ(w.rows[99], 99u);  // the first page, in order
    EXPECT_EQ(w.result.total, 200000);

    RecordRuns sampled;
    sampled.AddRange(0, 200001);
    w = WalkAtom(sampled, PageSetup(0, 100));
    ASSERT_EQ(w.rows.size(), 100u);
    // 200,001 / 100 in whole numbers gives a stride of 2,000.
    EXPECT_EQ(w.rows[1] - w.rows[0], 2000u);  // every 200,001 / 100-th record
    EXPECT_EQ(w.result.total, 200001);
    EXPECT_TRUE(w.result.approximate);  // the hit count, not the sentences
}

TEST_F(ContextWalkTest, SampledWalkWithoutConditionsFillsThePageAtTheStride) {
    RecordRuns runs;
    runs.AddRange(0, 150000);
    runs.AddRange(150000, 150000);  // numbering runs on across segments
    const Walked w = WalkAtom(runs, PageSetup(5, 100000));  // the page plays no part
    // 300,000 records at a stride of 3 fill exactly 100,000 rows.
    ASSERT_EQ(w.rows.size(), 100000u);
    for (size_t i = 1; i < w.rows.size(); ++i) ASSERT_EQ(w.rows[i] - w.rows[i - 1], 3u);
    EXPECT_EQ(w.result.total, 300000);
    EXPECT_TRUE(w.result.approximate);
}

TEST_F(ContextWalkTest, SampledWalkPicksTheSameRowsEveryTime) {
    RecordRuns runs;
    runs.AddRange(0, 250000);
    // Strides of 2,500 and 2, and the conditions walk, must each give identical rows on repeated
    // walks.
    for (const qav::ContextWalkSetup& setup : {PageSetup(0, 100), PageSetup(0, 100000), PageSetup(0, 10, false, true)}) {
        const Walked first = WalkAtom(runs, setup);
        ASSERT_EQ(first.rows.size(), static_cast<size_t>(setup.pageSize));
        for (int again = 0; again < 3; ++again) EXPECT_EQ(WalkAtom(runs, setup).rows, first.rows) << setup.pageSize;
    }
}

TEST_F(ContextWalkTest, SampledWalkWithConditions) {
    RecordRuns runs;
    runs.AddRange(0, 250000);
    qav::ContextWalkSetup setup = PageSetup(0, 10, false, true);
    // Every sample point accepted: 10,000 apart, the page filled, total h, approximate.
    Walked w = WalkAtom(runs, setup);
    ASSERT_EQ(w.rows.size(), 10u);
    EXPECT_EQ(w.rows[1] - w.rows[0], 10000u);
    EXPECT_EQ(w.result.total, 250000);
    EXPECT_TRUE(w.result.approximate);

    // A sample point gives up after 100 misses in a row: 25 points of 100
    // tests each.
    w = WalkAtom(runs, setup, [](uint32_t) { return false; });
    EXPECT_TRUE(w.rows.empty());
    EXPECT_EQ(w.tested, 25 * 100);
    EXPECT_EQ(w.result.total, 0);
    EXPECT_TRUE(w.result.approximate);

    // The walk ends short of the page (25 sample points): total h when a row
    // was made.
    w = WalkAtom(runs, PageSetup(0, 30, false, true), [](uint32_t p) { return p % 50 == 0; });
    EXPECT_EQ(w.rows.size(), 25u);
    EXPECT_EQ(w.result.total, 250000);
    EXPECT_TRUE(w.result.approximate);
}

TEST_F(ContextWalkTest, PagedWalkCountsDistinctAcceptedSentences) {
    RecordRuns runs;
    // Rejecting 3, the distinct accepted sentences are 5 to 10, a total of 6. The final 5 is
    // already seen and gives no new row, and the empty run adds nothing.
    runs.AddRun({5, 5, 6, 7, 7, 8, 9, 3});
    runs.AddRun({9, 9}, 10);  // no offset records: skipped
    runs.AddRun({});
    runs.AddRun({10, 5});
    auto reject3 = [](uint32_t p) { return p != 3; };
    struct Case {
        int page, pageSize;
        std::vector<uint64_t> rows;
    } cases[] = {
        {0, 2, {5, 6}},
        {1, 2, {7, 8}},
        {2, 2, {9, 10}},
        {3, 2, {}},
        {0, -1, {5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        const Walked w = WalkAtom(runs, PageSetup(c.page, c.pageSize), reject3);
        EXPECT_EQ(w.rows, c.rows) << c.page;
        EXPECT_EQ(w.result.total, 6);
        EXPECT_FALSE(w.result.approximate);
    }
}

TEST_F(ContextWalkTest, PagedWalkStopsAtThePageEndOnlyInLargeResults) {
    RecordRuns large;
    large.AddRange(0, 204801);
    // With limits and at least the stopping count of records, the walk stops after page 1's ten
    // rows: 20 tests. It then reports the record count as an approximate total.
    Walked w = WalkAtom(large, PageSetup(1, 10, true));
    EXPECT_EQ(w.rows.size(), 10u);
    EXPECT_EQ(w.rows.front(), 10u);
    EXPECT_EQ(w.tested, 20);
    EXPECT_EQ(w.result.total, 204801);
    EXPECT_TRUE(w.result.approximate);  // limits may reject records it did not test

    RecordRuns below;
    below.AddRange(0, 204800);
    // One record fewer, so the walk tests every record and reports the exact count of accepted
    // sentences: 204,800 / 2 = 102,400.
    w = WalkAtom(below, PageSetup(1, 10, true), [](uint32_t p) { return p % 2 == 0; });
    EXPECT_EQ(w.rows.size(), 10u);
    EXPECT_EQ(w.tested, 204800);
    EXPECT_EQ(w.result.total, 102400);
    EXPECT_FALSE(w.result.approximate);
}

TEST_F(ContextWalkTest, LargePagedWalkTakesTheRecordCountOnlyWhenItStopsAtItsPage) {
    // Two records a sentence, and the records of every third sentence no
    // hit (a text that begins a word but ends inside one): the records
    // overcount the 68,267 sentences with hits.
    std::vector<uint32_t> positions(static_cast<size_t>(qav::kPagedStopFromHits));
    // Records pair up on sentences 0 to 102,400. Dropping multiples of 3 (34,134 of them) leaves
    // 68,267 sentences with hits.
    for (size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<uint32_t>(i / 2);
    RecordRuns runs;
    runs.AddRun(positions);
    auto hitsOnly = [](uint32_t p) { return p % 3 != 0; };
    struct Case {
        int page, pageSize;
        bool hasLimits;
        int64_t total;
        bool approximate;
        size_t rows;
    } cases[] = {
        {0, 0, false, 204801, true, 0},           // a page of no lines, as a host asks for the total
        {1, 10, true, 204801, true, 10},          // stopped at its page
        {0, 200000, true, 68267, false, 68267},   // the page outruns the sentences: all were counted
    };
    for (const Case& c : cases) {
        const Walked w = WalkAtom(runs, PageSetup(c.page, c.pageSize, c.hasLimits), hitsOnly);
        EXPECT_EQ(w.result.total, c.total) << c.pageSize;
        EXPECT_EQ(w.result.approximate, c.approximate) << c.pageSize;
        EXPECT_EQ(w.rows.size(), c.rows) << c.pageSize;
    }
}

TEST_F(ContextWalkTest, TimeLimitEndsTheWalks) {
    RecordRuns runs;
    runs.AddRange(0, 300000);
    StartTimedOut();
    // The sampled walk makes one row before noticing the time and reports the rows made as its
    // total.
    Walked w = WalkAtom(runs, PageSetup(0, 100));  // sampled: total is the rows made
    EXPECT_EQ(w.rows.size(), 1u);
    EXPECT_EQ(w.result.total, 1);
    EXPECT_TRUE(w.result.approximate);

    w = WalkAtom(runs, PageSetup(0, 100, true));  // paged
    EXPECT_EQ(w.rows.size(), 1u);
    // The paged walk also makes one row, but its total is 0.
    EXPECT_EQ(w.result.total, 0);
    EXPECT_TRUE(w.result.approximate);

    // Without a limit of its own the thread gets five hours.
    qav::g_nQueryTimeoutMs = 0;
    qav::g_queryStartTime = std::chrono::steady_clock::now() - std::chrono::hours(4);
    // Four hours back is still inside the default limit, so the page fills; five hours back stops
    // after one row.
    w = WalkAtom(runs, PageSetup(0, 100, true));
    EXPECT_EQ(w.rows.size(), 100u);
    EXPECT_EQ(w.result.total, 300000);
    qav::g_queryStartTime = std::chrono::steady_clock::now() - std::chrono::hours(5);
    w = WalkAtom(runs, PageSetup(0, 100, true));
    EXPECT_EQ(w.rows.size(), 1u);
    EXPECT_TRUE(w.result.approximate);
}

TEST_F(ContextWalkTest, PagedWalkTestedInSharesGivesTheSameRowsAndTotal) {
    // Duplicates, rejections and a segment of no offset records across
    // enough records for shares.
    RecordRuns runs;
    std::vector<uint32_t> pairs;
    for (uint32_t i = 0; i < 30000; ++i) pairs.push_back(i / 2);
    // 30,000 records on sentences 0 to 14,999, two each. The later range 14,990 to 26,989 overlaps
    // the last ten, so duplicates cross segments.
    runs.AddRun(pairs);
    runs.AddRun({1, 2, 3}, 10);
    runs.AddRange(14990, 12000);
    auto accept = [](uint32_t p) { return p % 7 != 3; };
    // The same acceptance as accept but without counting tests, so tested counts only the calling
    // thread's tests.
    const std::function<bool(const unsigned char*, uint8_t, uint64_t&)> concurrent =
        [&](const unsigned char* record, uint8_t, uint64_t& key) {
            key = qav::GetOffset(record);
            return accept(qav::GetOffset(record));
        };
    // Page 60 of 500 lies past the accepted sentences and checks an empty page.
    const std::pair<int, int> pages[] = {{0, 1000}, {7, 500}, {0, -1}, {60, 500}};
    for (const auto& [page, pageSize] : pages) {
        const Walked single = WalkAtom(runs, PageSetup(page, pageSize, true), accept);
        qav::ContextWalkSetup setup = PageSetup(page, pageSize, true);
        setup.concurrentAccept = &concurrent;
        const Walked shared = WalkAtom(runs, setup, accept);
        EXPECT_EQ(single.rows, shared.rows) << page;
        EXPECT_EQ(single.result.total, shared.result.total) << page;
        EXPECT_EQ(single.result.approximate, shared.result.approximate) << page;
        // Only the rows' records are tested again on the calling thread.
        EXPECT_EQ(static_cast<int64_t>(shared.rows.size()), shared.tested) << page;
    }

    // Each record is asked for once, before its test in a share.
    std::mutex mutex;
    std::set<const unsigned char*> asked;
    int64_t askedTwice = 0;
    int64_t testedUnasked = 0;
    // Record pointers prefetched so far, with repeats counted. The mutex is needed because
    // prefetch and the share tests run off the calling thread.
    const qav::PrefetchRecordFn prefetch = [&](const unsigned char* record, uint8_t) {
        const std::lock_guard<std::mutex> lock(mutex);
        askedTwice += asked.insert(record).second ? 0 : 1;
    };
    const std::function<bool(const unsigned char*, uint8_t, uint64_t&)> checked =
        [&](const unsigned char* record, uint8_t width, uint64_t& key) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                // Counts any test of a record that was never prefetched.
                testedUnasked += asked.count(record) ? 0 : 1;
            }
            return concurrent(record, width, key);
        };
    qav::ContextWalkSetup prefetching = PageSetup(7, 500, true);
    prefetching.concurrentAccept = &checked;
    prefetching.prefetch = &prefetch;
    const Walked single = WalkAtom(runs, PageSetup(7, 500, true), accept);
    const Walked shared = WalkAtom(runs, prefetching, accept);
    EXPECT_EQ(single.rows, shared.rows);
    EXPECT_EQ(single.result.total, shared.result.total);
    // 30,000 + 12,000 offset records are each prefetched once; the three records of the width-10
    // run are not asked for.
    EXPECT_EQ(asked.size(), 42000u);
    EXPECT_EQ(askedTwice, 0);
    EXPECT_EQ(testedUnasked, 0);

    StartTimedOut();
    qav::ContextWalkSetup setup = PageSetup(0, 100, true);
    setup.concurrentAccept = &concurrent;
    const Walked w = WalkAtom(runs, setup, accept);
    EXPECT_TRUE(w.result.approximate);
    EXPECT_LT(w.result.total, 26991);
}

qav::CRetInfo Hit(uint8_t file, uint32_t position) {
    // A cleared result entry with only the file and sentence set.
    qav::CRetInfo hit = qav::ClearedRetInfo();
    hit.file_no = file;
    hit.position = position;
    return hit;
}

TEST_F(ContextWalkTest, MergedWalkCountsTheSentencesOfItsAcceptedHits) {
    qav::CQAVRet merged;
    ASSERT_TRUE(merged.QAVRetInit(8));
    merged.Clear();
    // One sentence twice (a join lists a sentence once per pair); the same
    // position in another data file is another sentence.
    for (const qav::CRetInfo& hit : {Hit(0, 512), Hit(0, 512), Hit(1, 512), Hit(0, 600), Hit(0, 700)})
        merged.Add2QAVRetEx(hit);
    // The key packs the file into the high 32 bits, so (1, 512) differs from (0, 512). Position
    // 700 is rejected, leaving three accepted sentences.
    auto keyOf = [](const qav::CRetInfo& hit, uint64_t& key) {
        key = (uint64_t{hit.file_no} << 32) | hit.position;
        return hit.position != 700;
    };
    struct Case {
        int page, pageSize;
        size_t rows;
    } cases[] = {{0, 10, 3}, {0, 1, 1}, {1, 2, 1}, {3, 1, 0}};
    for (const Case& c : cases) {
        std::unordered_set<uint64_t> seen;
        std::vector<uint64_t> rows;
        const qav::ContextWalkResult r = WalkMergedContext(merged, PageSetup(c.page, c.pageSize), seen, keyOf,
                                                           [&](uint64_t key) { rows.push_back(key); });
        EXPECT_EQ(rows.size(), c.rows) << c.page << " " << c.pageSize;
        EXPECT_EQ(r.total, 3) << c.page << " " << c.pageSize;
        EXPECT_FALSE(r.approximate) << c.page << " " << c.pageSize;
    }
}

TEST_F(ContextWalkTest, WalksPassTheSentencesAlreadyOutputAndAddTheirRows) {
    qav::CQAVRet merged;
    ASSERT_TRUE(merged.QAVRetInit(8));
    merged.Clear();
    for (const qav::CRetInfo& hit : {Hit(0, 512), Hit(0, 600), Hit(0, 512), Hit(0, 700)}) merged.Add2QAVRetEx(hit);
    RecordRuns runs;
    runs.AddRun({512, 600, 512, 700});
    qav::CAtomRet atom;
    runs.Fill(atom);
    struct Case {
        std::unordered_set<uint64_t> output;  // sentences already output
        int pageSize;
        std::vector<uint64_t> rows;
        int64_t total;
    } cases[] = {
        {{}, 10, {512, 600, 700}, 3},
        {{}, 1, {512}, 3},
        {{600}, 10, {512, 700}, 2},
        {{512, 600, 700}, 10, {}, 0},
    };
    for (const Case& c : cases) {
        for (bool atomWalk : {false, true}) {
            // Sentences already output start in seen. The walks skip them for both rows and total
            // and add every new row's key to seen.
            std::unordered_set<uint64_t> seen = c.output;
            std::vector<uint64_t> rows;
            auto addRow = [&](uint64_t key) { rows.push_back(key); };
            const qav::ContextWalkResult r =
                atomWalk ? qav::WalkAtomContext(
                               atom, PageSetup(0, c.pageSize), seen,
                               [](const unsigned char* record, uint8_t, uint64_t& key) {
                                   key = qav::GetOffset(record);
                                   return true;
                               },
                               addRow)
                         : WalkMergedContext(
                               merged, PageSetup(0, c.pageSize), seen,
                               [](const qav::CRetInfo& hit, uint64_t& key) {
                                   key = hit.position;
                                   return true;
                               },
                               addRow);
            EXPECT_EQ(rows, c.rows) << atomWalk << " " << c.output.size() << " " << c.pageSize;
            EXPECT_EQ(r.total, c.total) << atomWalk << " " << c.output.size() << " " << c.pageSize;
            for (uint64_t key : c.output) EXPECT_EQ(seen.count(key), 1u) << atomWalk;
            for (uint64_t key : rows) EXPECT_EQ(seen.count(key), 1u) << atomWalk;
        }
    }
}

TEST_F(ContextWalkTest, LargeMergedWalkStopsAtItsPageWithAnApproximateTotal) {
    qav::CQAVRet merged;
    const int items = static_cast<int>(qav::kPagedStopFromHits);
    ASSERT_TRUE(merged.QAVRetInit(items));
    merged.Clear();
    // Every sentence twice.
    for (int i = 0; i < items; ++i) merged.Add2QAVRetEx(Hit(0, static_cast<uint32_t>(i / 2)));
    std::unordered_set<uint64_t> seen;
    std::vector<uint64_t> rows;
    const qav::ContextWalkResult r = WalkMergedContext(
        merged, PageSetup(0, 10), seen,
        [](const qav::CRetInfo& hit, uint64_t& key) {
            key = hit.position;
            return true;
        },
        [&](uint64_t key) { rows.push_back(key); });
    EXPECT_EQ(rows.size(), 10u);
    EXPECT_TRUE(r.approximate);
    // The tenth row comes at the 19th item, by which point sentences 0 to 8 have each shown up
    // twice.
    EXPECT_EQ(r.total, items - 9);  // the items less the nine duplicates met before the stop
}

}  // namespace
