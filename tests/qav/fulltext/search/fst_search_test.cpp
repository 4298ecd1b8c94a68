// Prefix look-up of document names in transducers made by the builder,
// checked against the names themselves.
#include "qav/fulltext/search/fst_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "qav/fulltext/build/qav_fst.h"

namespace {

// Adds the names in the map's ascending key order, expecting every Add and the final Finish to
// succeed, then gives the builder's word array to a fresh FSTIndex for look-ups.
qav::FSTIndex Build(const std::map<std::string, int64_t>& names) {
    qav::bm::QAVFST builder;
    for (const auto& [name, value] : names) EXPECT_TRUE(builder.Add(name, value)) << name;
    EXPECT_TRUE(builder.Finish());
    qav::FSTIndex fst;
    fst.SetWords(builder.words());
    return fst;
}

// Sorts a copy, so tests compare the set of collected values whatever order the walk collected
// them in.
std::vector<uint64_t> Sorted(std::vector<uint64_t> values) {
    std::sort(values.begin(), values.end());
    return values;
}

TEST(FSTSearch, CollectsEveryNameWithThePrefix) {
    // 4294967301 is 2^32 + 5, so the value of "b" only comes back whole if values keep all 64
    // bits.
    const qav::FSTIndex fst = Build({{"abc", 7}, {"abd", 9}, {"b", 4294967301LL}, {"bcd", 3}});
    const struct {
        std::string names;
        std::vector<uint64_t> values;
    } cases[] = {
        {"ab", {7, 9}}, {"abc", {7}}, {"x", {}}, {"abcd", {}}, {"b", {3, 4294967301ULL}},
        {"abc;abd, b", {3, 7, 9, 4294967301ULL}},
    };
    // "abcd" is longer than every name starting with it, so nothing matches. The last case lists
    // several prefixes split by ';', ',' and a blank, and their values are collected together.
    for (const auto& c : cases) {
        // A fresh search object for each case keeps m_Values from carrying over between cases.
        qav::FSTSearch search;
        search.FSTSearchInit();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(search.GetFSTCandidateDoc(c.names, fst)) << c.names;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(Sorted(search.m_Values), c.values) << c.names;
    }
}

// The steps of a prefix look-up: the exact walk queues the node of the
// prefix (collecting the name itself), the expansion collects the rest.
TEST(FSTSearch, FindPrefixArcsExpandsWhatTheExactWalkQueued) {
    // "ab" is itself a name as well as the prefix of "abc" and "abd", so the exact walk alone
    // yields 5 and the expansion adds the other two.
    const qav::FSTIndex fst = Build({{"ab", 5}, {"abc", 7}, {"abd", 9}, {"b", 4}});
    qav::FSTSearch search;
    search.FSTSearchInit();
    ASSERT_TRUE(search.GetExactArc("ab", fst));
    EXPECT_EQ(search.m_Values, (std::vector<uint64_t>{5}));
    EXPECT_TRUE(search.FindPrefixArcs(fst));
    EXPECT_EQ(Sorted(search.m_Values), (std::vector<uint64_t>{5, 7, 9}));
    // A second expansion with an empty queue still succeeds but must not collect anything again.
    EXPECT_TRUE(search.FindPrefixArcs(fst));  // nothing queued: nothing more
    EXPECT_EQ(search.m_Values.size(), 3u);
}

TEST(FSTSearch, LookUpsAccumulateAndMatchEveryPrefixOfManyNames) {
    std::map<std::string, int64_t> names;
    for (int i = 0; i < 300; ++i) {
        // i * 37 % 1000 is (i * 37) % 1000, and 37 shares no factor with 1000, so the 300 numbers
        // are distinct: i = 0 gives "r100000", i = 1 gives "r100037x". The 'x' is added when i is
        // not a multiple of 3.
        const std::string name = "r" + std::to_string(100000 + i * 37 % 1000) + (i % 3 ? "x" : "");
        // The high 32 bits hold i % 4 and the low ones i * 101, for example (1 << 32) | 101 for i
        // = 1, so values need 64 bits.
        names[name] = (static_cast<int64_t>(i % 4) << 32) | static_cast<uint32_t>(i * 101);
    }
    const qav::FSTIndex fst = Build(names);
    // "r100999x" matches nothing because 999 comes from i = 27, a multiple of 3, whose name has no
    // 'x'. "r2" also matches nothing. The expected values are the names that start with the
    // prefix.
    for (const std::string prefix : {"r", "r1001", "r10050", "r100999x", "r2"}) {
        std::vector<uint64_t> expected;
        for (const auto& [name, value] : names)
            if (name.rfind(prefix, 0) == 0) expected.push_back(static_cast<uint64_t>(value));
        qav::FSTSearch search;
        search.FSTSearchInit();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(search.GetFSTCandidateDoc(prefix, fst));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(Sorted(search.m_Values), Sorted(expected)) << prefix;
    }
    // One search object is used for two look-ups without a new init, so values accumulate in call
    // order: i = 0's value first, then i = 1's.
    qav::FSTSearch search;
    search.FSTSearchInit();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(search.GetFSTCandidateDoc("r100000", fst));
    EXPECT_TRUE(search.GetFSTCandidateDoc("r100037x", fst));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(search.m_Values, (std::vector<uint64_t>{static_cast<uint64_t>(names["r100000"]),
                                                      static_cast<uint64_t>(names["r100037x"])}));
}

TEST(FSTSearch, RefusesAnArrayTooSmallToHoldArcs) {
    qav::FSTIndex fst;
    // A one-word array is too short to hold any arc. The three-word array below holds an arc whose
    // output word is cut off, and both must be refused.
    fst.SetWords({0});
    qav::FSTSearch search;
    search.FSTSearchInit();
    EXPECT_FALSE(search.GetExactArc("a", fst));
    fst.SetWords({0, 'a', 0x10});  // one arc whose output word is missing
    EXPECT_FALSE(search.GetExactArc("a", fst));
}

}  // namespace
