// Frequency forms and keys, the frequency map with its bounds, row texts of
// frequencies and counts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qav/search/rows/count_maps.h"
#include "qav/search/rows/final_rect.h"
#include "qav/search/rows/freq_form.h"
#include "qav/search/rows/freq_key_hits.h"
#include "qav/search/rows/freq_map.h"
#include "qav/search/filter/splited_ret.h"
#include "support/test_support.h"

namespace {

// Room for every key of the tests that do not test the bound on keys.
constexpr size_t kKeys = 100;

using qztest::Gbk;

// A fixed split result used by every key and form test. Groups 1 and 2 are GBK text, so keys built
// from them carry two-byte characters, while group 3 and the left and right context are plain
// ASCII.
qav::CSplitedRet Parts() {
    qav::CSplitedRet parts;
    parts.m_Match = Gbk("我爱上海");
    parts.m_Group1 = Gbk("我");
    parts.m_Group2 = Gbk("上海");
    parts.m_Group3 = "g3";
    parts.m_Left = "left";
    parts.m_Right = "right";
    return parts;
}

// Each call parses into a fresh CFreqForm and builds the key against Parts(), so no state from one
// case reaches the next.
std::string Key(const std::string& form) {
    qav::CFreqForm parsed;
    qav::ParseObj(form, parsed);
    return qav::BuildFreqKey(parsed, Parts());
}

TEST(FreqForm, KeysFollowTheForm) {
    struct Case {
        std::string form, key;
    } cases[] = {
        {"$1*$2", Gbk("我*上海")},
        {"", Gbk("我爱上海")},
        {"$Q", Gbk("我爱上海")},
        {Gbk("【$3】"), Gbk("【g3】")},
        // No part named: the match.
        {"plain", Gbk("我爱上海")},
        // Four part names: the empty key.
        {"$1$2$3$Q", ""},
        // "%" and unknown names stay literal text.
        {"%s$1%d%n", Gbk("%s我%d%n")},
        {"$x$1$", Gbk("$x我$")},
        {"$$1", Gbk("$我")},
    };
    // The form is converted to UTF-8 on failure so that cases holding GBK bytes print readably.
    for (const Case& c : cases) EXPECT_EQ(Key(c.form), c.key) << qztest::Utf8(c.form);
}

TEST(FreqForm, LongFormsAndKeysAreCutAtCharacterEdges) {
    qav::CFreqForm parsed;
    // The form runs past what the parser keeps. The expected first literal stops at the 1022 'a'
    // bytes instead of splitting the two-byte character, and the "$1" beyond the cut yields no
    // part letter.
    qav::ParseObj(std::string(1022, 'a') + Gbk("中") + "$1", parsed);
    EXPECT_EQ(parsed.literals[0], std::string(1022, 'a'));
    EXPECT_TRUE(parsed.letters.empty());

    qav::CSplitedRet parts;
    parts.m_Group1 = "a" + std::string(20000, '\xD6');  // "a" then pairs of 0xD6 0xD6
    // The same CFreqForm is parsed again, so the test also relies on ParseObj replacing the
    // earlier literals and letters rather than adding to them.
    qav::ParseObj("$1$1", parsed);
    const std::string key = qav::BuildFreqKey(parsed, parts);
    // After the leading 'a' the bytes come in 0xD6 pairs; the key still comes out exactly one byte
    // short of kFreqKeyBytes.
    EXPECT_EQ(key.size(), qav::kFreqKeyBytes - 1);
    EXPECT_EQ(key[0], 'a');
}

// Keys up to the bound the caller gives are counted; a key new to a full
// map is refused, and says so.
TEST(FreqMap, KeysBeyondTheBoundAreRefused) {
    constexpr size_t kBound = 3;
    qav::CFreqMap map;
    for (size_t i = 0; i < kBound; ++i) EXPECT_TRUE(qav::CountFreqKey(map, "k" + std::to_string(i), "", kBound));
    // Five refusals of the same new key leave the map at its bound, and none of them inserts an
    // entry.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(qav::CountFreqKey(map, "late", "", kBound));
    EXPECT_TRUE(qav::CountFreqKey(map, "k0", "", kBound));
    EXPECT_EQ(map.size(), kBound);
    EXPECT_EQ(map.count("late"), 0u);
    // The count is 2 because "k0" was counted once in the filling loop and once more after the map
    // was full.
    EXPECT_EQ(map["k0"].count, 2u);
}

TEST(FreqMap, SourcesAreBoundedPerKey) {
    qav::CFreqMap map;
    // The loop runs kMaxFreqSources + 1 times with distinct documents, which is one document more
    // than an entry keeps.
    for (size_t i = 0; i <= qav::kMaxFreqSources; ++i) qav::CountFreqKey(map, "k", "doc" + std::to_string(i), kKeys);
    qav::CountFreqKey(map, "k", "doc0", kKeys);
    const qav::CFreqEntry& entry = map["k"];
    // Every hit adds to the count even when its document is not kept, which gives kMaxFreqSources
    // + 2, and the already kept "doc0" still reaches 2.
    EXPECT_EQ(entry.count, qav::kMaxFreqSources + 2);
    EXPECT_EQ(entry.sources.size(), qav::kMaxFreqSources);
    EXPECT_EQ(entry.sources.at("doc0"), 2u);
}

// The row texts and counts of a map's entries in its order of iteration.
std::vector<std::pair<std::string, std::string>> Rows(const qav::CFreqMap& map) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& [key, entry] : map) rows.emplace_back(qav::FreqRowText(key, entry), std::to_string(entry.count));
    return rows;
}

TEST(FreqKeyHits, WorkersCountAsASingleWalk) {
    // More keys than the map keeps, met first late in the hits; one key in
    // more documents than it keeps, its late documents met again; hits
    // without a document.
    std::vector<std::pair<std::string, std::string>> hits;
    for (int i = 0; i < 6000; ++i) {
        // 7919 shares no factor with 2300, so each block of 2300 hits meets all 2300 keys (i=1
        // gives k1019), which is more than the bound of 2000. Every fifth hit has no document.
        const int key = (i * 7919) % 2300;
        hits.emplace_back("k" + std::to_string(key), i % 5 == 0 ? "" : "d" + std::to_string(i % 13));
        // Every even hit also counts "many" against one of 250 documents (i=2 gives doc31, i=4
        // gives doc62).
        if (i % 2 == 0) hits.emplace_back("many", "doc" + std::to_string((i / 2 * 31) % 250));
    }
    qav::CFreqMap expected;
    constexpr size_t kBound = 2000;
    int64_t refused = 0;
    // The expected map comes from a single serial walk over the hits in order, and each false
    // return counts as one refused hit.
    for (const auto& [key, source] : hits) refused += qav::CountFreqKey(expected, key, source, kBound) ? 0 : 1;
    ASSERT_EQ(expected.size(), kBound);
    ASSERT_GT(refused, 0);
    ASSERT_EQ(expected["many"].sources.size(), qav::kMaxFreqSources);

    struct Case {
        int threads;
        std::vector<size_t> cuts;  // where the runs of hits end, the last at the end
    } cases[] = {
        {1, {hits.size()}},
        {4, {hits.size()}},
        {4, {0, 1, 2500, 2500, hits.size()}},
        {3, {100, 7000, hits.size()}},
        {7, {4000, hits.size()}},
    };
    // Documents numbered in the order of their names.
    std::map<std::string, int32_t> numbers;
    // std::map orders the names, so each document's number is its rank by name. Hits without a
    // document get no number.
    for (const auto& hit : hits)
        if (!hit.second.empty()) numbers.emplace(hit.second, 0);
    std::vector<std::string> names;
    for (auto& [name, number] : numbers) {
        number = static_cast<int32_t>(names.size());
        names.push_back(name);
    }
    for (const Case& c : cases) {
        std::vector<qav::FreqKeyRun> runs;
        size_t from = 0;
        for (size_t cut : c.cuts) {
            runs.emplace_back();
            // from carries over between cuts, so the runs split the hits without overlap. A hit
            // with no document is added with -1.
            for (; from < cut; ++from)
                runs.back().Add(hits[from].first, hits[from].second.empty() ? -1 : numbers[hits[from].second]);
        }
        std::vector<qav::FreqKeyRow> rows;
        int64_t leftOut = -1;
        // Whatever the thread count or run split, the result must match the serial walk: the same
        // refused total and the same rows in the map's order.
        ASSERT_TRUE(qav::CountFreqKeyRuns(runs, names, c.threads, kBound, rows, leftOut));
        EXPECT_EQ(leftOut, refused);
        std::vector<std::pair<std::string, std::string>> entries;
        for (const qav::FreqKeyRow& row : rows) entries.emplace_back(row.text, std::to_string(row.count));
        EXPECT_EQ(entries, Rows(expected)) << c.threads << " threads, " << c.cuts.size() << " runs";
    }
}

TEST(Freq, OnePairReplacedWhole) {
    qav::CFreq freq;
    freq.AddRect("stale", 9);
    freq.FreqInit();
    EXPECT_EQ(std::make_pair(std::string(), 0), std::make_pair(freq.m_text, freq.m_nCount));
    std::string text = qztest::Gbk("发布");
    freq.AddRect(text, 2);
    text[0] = 'x';  // a copy: the caller's text may change
    EXPECT_EQ(std::make_pair(qztest::Gbk("发布"), 2), std::make_pair(freq.m_text, freq.m_nCount));
    // A negative count is stored as given.
    freq.AddRect("a", -1);
    EXPECT_EQ(std::make_pair(std::string("a"), -1), std::make_pair(freq.m_text, freq.m_nCount));
    freq.FreqExit();
    EXPECT_TRUE(freq.m_text.empty());
}

TEST(FreqRows, RowTextListsSourcesOnlyFromTwoOn) {
    qav::CFreqMap map;
    qav::CountFreqKey(map, "k", "B", kKeys);
    qav::CountFreqKey(map, "k", "A", kKeys);
    qav::CountFreqKey(map, "k", "B", kKeys);
    qav::CountFreqKey(map, "one", "A", kKeys);
    qav::CountFreqKey(map, "none", "", kKeys);
    qav::CFinalRect rows;
    rows.FinalRectInit(2);
    // Three hits from two documents produce the source list after "#@#": names in order, each with
    // its count, joined by spaces. A key with one source gets its bare text.
    EXPECT_TRUE(rows.AddRectEx("k", map["k"]));
    EXPECT_TRUE(rows.AddRectEx("one", map["one"]));
    // The third row is refused, and m_nCount stays at the 2 given to FinalRectInit.
    EXPECT_FALSE(rows.AddRectEx("none", map["none"]));
    ASSERT_EQ(rows.m_nCount, 2);
    EXPECT_EQ(rows.m_Rows[0].text, "k#@#A:1 B:2");
    EXPECT_EQ(rows.m_Rows[0].count, 3);
    EXPECT_EQ(rows.m_Rows[1].text, "one");
}

TEST(FreqRows, SourceListStopsOnceLongerThanItsBound) {
    qav::CFreqEntry entry;
    for (int i = 0; i < 50; ++i) entry.sources[std::string(100, static_cast<char>('A' + i % 26)) + std::to_string(i)] = 1;
    entry.count = 50;
    const std::string text = qav::FreqRowText("k", entry);
    // substr(4) drops the "k#@#" prefix. Each item is about 104 bytes, so the list stops after the
    // first item that takes it past 1024 bytes, with no trailing space.
    const std::string list = text.substr(4);
    EXPECT_GT(list.size(), 1024u);
    EXPECT_LT(list.size(), 1024u + 110u);
    EXPECT_NE(list.back(), ' ');
}

TEST(FreqRows, LongSourceItemsAreCutAtCharacterEdges) {
    // "a" and 600 two-byte characters, ":1 ": cut to 1023 bytes, the cut
    // falling inside the last character taken.
    qav::CFreqEntry entry;
    std::string wide;
    for (int i = 0; i < 600; ++i) wide += Gbk("中");
    entry.sources["a" + wide] = 1;
    entry.sources["b"] = 2;
    entry.count = 3;
    // 1 + 1022 bytes fill the 1023, so ":1 " is lost whole and "b:2" follows with no separator.
    EXPECT_EQ(qav::FreqRowText("k", entry), "k#@#a" + wide.substr(0, 1022) + "b:2");
}

TEST(FreqRows, SortPutsLargestCountsFirst) {
    qav::CFinalRect rows;
    rows.FinalRectInit(10);
    // Two rows share the count 7, and both are kept after sorting.
    for (int count : {2, 7, 1, 7, 3}) rows.AddRow("r" + std::to_string(count), count);
    rows.SortRet();
    std::vector<int> counts;
    for (int i = 0; i < rows.m_nCount; ++i) counts.push_back(rows.m_Rows[static_cast<size_t>(i)].count);
    EXPECT_EQ(counts, (std::vector<int>{7, 7, 3, 2, 1}));
}

TEST(CountForms, TextsOfTheForms) {
    const qav::CSplitedRet parts = Parts();
    struct Case {
        std::string form, text;
    } cases[] = {
        {"", Gbk("我爱上海")},    {"$Q", Gbk("我爱上海")},   {"$1", Gbk("我")},
        {"$2", Gbk("上海")},      {"$B", "left"},              {"$E", "right"},
        {"$1*$2", Gbk("我*上海")}, {"$12", Gbk("我*上海")},    {"$1$2", Gbk("我*上海")},
        {"$1 $2", Gbk("我*上海")}, {"$3", ""},                  {"%s", ""},
    };
    // "$12", "$1$2" and "$1 $2" all join groups 1 and 2 with "*". "$3" yields empty text here,
    // although the key form above gives "g3".
    for (const Case& c : cases) EXPECT_EQ(qav::CountFormText(c.form, parts), c.text) << c.form;
}

TEST(CountRows, TopEntriesJoinedWithTheirCounts) {
    qav::CCountMap map{{"a", 5}, {"b", 9}, {"c", 1}};
    std::string text;
    // The return value is the sum of the counts taken: b 9 + a 5 = 14, and 15 for all three. Each
    // call replaces the text rather than appending, so a limit of 0 leaves it empty.
    EXPECT_EQ(qav::Add2RetBuff(map, 2, text), 14);
    EXPECT_EQ(text, "b_9;a_5");
    EXPECT_EQ(qav::Add2RetBuff(map, 100, text), 15);
    EXPECT_EQ(text, "b_9;a_5;c_1");
    EXPECT_EQ(qav::Add2RetBuff(map, 0, text), 0);
    EXPECT_EQ(text, "");
}

TEST(CountRows, RowTextStaysWithinItsBound) {
    qav::CCountMap map;
    for (int i = 0; i < 30; ++i) map[std::string(20000, static_cast<char>('a' + i % 26)) + std::to_string(i)] = 30 - i;
    std::string text;
    // All 30 counts are summed (30 + 29 + ... + 1 = 465), even though the text holds only nine
    // items.
    EXPECT_EQ(qav::Add2RetBuff(map, 30, text), 465);
    EXPECT_LE(text.size(), qav::kCountRowBytes);
    // Whole items, each cut at its own bound.
    EXPECT_EQ(text.size(), 9 * (qav::kCountItemBytes + 1) - 1);
}

TEST(CountRows, OneRowPerMapInOrderWhileThereIsRoom) {
    std::vector<qav::CCountMap> maps;
    // A requested size of 0 still gives one map.
    qav::InitFreq(maps, 0);
    EXPECT_EQ(maps.size(), 1u);
    qav::InitFreq(maps, 3);
    ASSERT_EQ(maps.size(), 3u);
    maps[0]["x"] = 2;
    maps[2]["y"] = 4;
    qav::CFinalRect rows;
    rows.FinalRectInit(2);
    // Each map in order gets one row, while there is room. The empty second map yields an empty
    // row with count 0, and the third map's "y" finds no room.
    qav::AddvmFreq2RetBuff(maps, 100, rows);
    ASSERT_EQ(rows.m_nCount, 2);
    EXPECT_EQ(rows.m_Rows[0].text, "x_2");
    EXPECT_EQ(rows.m_Rows[0].count, 2);
    EXPECT_EQ(rows.m_Rows[1].text, "");
    EXPECT_EQ(rows.m_Rows[1].count, 0);
}

}  // namespace
