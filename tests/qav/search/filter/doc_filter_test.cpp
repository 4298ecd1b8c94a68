// Document filters and checks against sentence and document information.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qav/search/filter/condition.h"
#include "qav/search/filter/range_match.h"
#include "qav/search/sent_info_fixture.h"
#include "support/test_support.h"

namespace {

using qztest::Gbk;
using qztest::SentKey;

// IsTimeIn compares a date at as many digits as its bound has: 20200315 against 2020 passes,
// against -2019 it fails while 20190315 passes, as if each value were cut to the bound's four
// digits; an empty range matches nothing.
TEST(RangeMatchTest, DatesCompareAtThePrecisionOfTheBound) {
    struct Case {
        const char* value;
        const char* range;
        bool in;
    };
    const std::string longBound(100, '1');
    const Case cases[] = {
        {"20200315", "2019-2021", true}, {"20180101", "2019-2021", false},
        {"20200315", "2020", true},      {"20200315", "2021", false},
        {"2019", "2000-", true},         {"1999", "2000-", false},
        {"20200315", "-2019", false},    {"20190315", "-2019", true},
        {"2019", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(qav::IsTimeIn(c.value, c.range), c.in) << c.value << " " << c.range;
    // A 100-digit upper bound rejects even the value 1, which lies below it.
    EXPECT_FALSE(qav::IsTimeIn("1", "-" + longBound));
}

// Ranges compare as whole numbers with both ends included, so 150 is outside 10-20 although it
// begins with 1; against the lone value 15, 150 still passes.
TEST(RangeMatchTest, NumbersCompareWhole) {
    struct Case {
        const char* value;
        const char* range;
        bool in;
    };
    const Case cases[] = {
        {"15", "10-20", true}, {"150", "10-20", false}, {"10", "10-20", true}, {"20", "10-20", true},
        {"150", "15", true},   {"9", "-10", true},      {"11", "-10", false}, {"20", "20-", true},
        {"19", "20-", false},
    };
    for (const Case& c : cases) EXPECT_EQ(qav::IsValIn(c.value, c.range), c.in) << c.value << " " << c.range;
}

// Sentences: 0:512 in document 0 tagged NN, 0:600 in document 1 tagged VP,
// 1:512 in document 2 (no information) tagged NN; 2:512 is unknown.
class DocFilterTest : public testing::Test {
protected:
    // Each sentence entry pairs a sentence with its document and tag index, in that order; the
    // third document has no information and 2:512 has no entry at all.
    void SetUp() override {
        qztest::LoadSentInfo(info_, dir_, {"NN", "VP"},
                             {{0, 512, 0, 0}, {0, 600, 1, 1}, {1, 512, 2, 0}},
                             {{Gbk("Cat=体育_足球"), "time_year=2019", "num_page=15"},
                              {Gbk("Cat=新闻_体育"), "time_year=1999", "num_page=150"},
                              {}});
    }

    // Filter result for each sentence, in the order above.
    std::vector<bool> Filter(const std::string& text, int mode) {
        // A new condition per call and one result per key of keys_, in order, so each expected
        // vector lines up with the four sentences.
        qav::CConditionEx cond;
        cond.SetFilter(Gbk(text).c_str(), mode);
        std::vector<bool> out;
        for (int64_t key : keys_) out.push_back(cond.IsInFilter(key, info_));
        return out;
    }

    // Check runs the IsOK overload that takes a sentence key and the information, so items are
    // judged against the sentence's information rather than any hit text.
    std::vector<bool> Check(const std::string& condition) {
        qav::CConditionEx cond;
        cond.SetCondition(Gbk(condition).c_str());
        std::vector<bool> out;
        for (int64_t key : keys_) out.push_back(cond.IsOK(key, info_));
        return out;
    }

    qztest::TempDir dir_;
    qav::CHashTableInfo info_;
    const std::vector<int64_t> keys_ = {SentKey(0, 512), SentKey(0, 600), SentKey(1, 512),
                                        SentKey(2, 512)};
};

// Mode 1 here. Category values match a whole part of the underscore-joined value: 体育 finds both
// 体育_足球 and 新闻_体育, while 育 and 球 find nothing. Lower-case pos works where lower-case cat does not,
// and 1:512, which has no information, is kept only by POS entries, through its tag.
TEST_F(DocFilterTest, FilterEntriesByName) {
    struct Case {
        const char* filter;
        std::vector<bool> passes;
    };
    const Case cases[] = {
        {"num_page=10-20", {true, false, false, false}},
        {"time_year=2000-", {true, false, false, false}},
        {"time_year=-2000", {false, true, false, false}},
        {"Cat=[足球]", {true, false, false, false}},
        {"Cat=[体育]", {true, true, false, false}},
        {"Cat=[足球 新闻]", {true, true, false, false}},  // each value finds its own document
        {"Cat=[育 球]", {false, false, false, false}},
        {"cat=[A 新闻]", {false, false, false, false}},  // the information is looked up by the name as written
        {"Cat=体育_足球", {true, false, false, false}},
        {"POS=[NN]", {true, false, true, false}},
        {"pos=[VP,XX]", {false, true, false, false}},     // a place name no sentence carries keeps none
        {"POS=XX", {false, false, false, false}},
        {"Cat=[]", {false, false, false, false}},         // no values pass nothing
        {"num_page=15", {true, true, false, false}},      // a single number matches by its beginning
        {"time_year=2019", {true, false, false, false}},
        {"other=x", {false, false, false, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(Filter(c.filter, 1), c.passes) << c.filter;
}

// Mode 1 keeps a sentence when every entry holds, 0 when any holds, and -1 when none does, the
// complement of mode 0 in these cases; mode 7 gives the same as mode 1 for its case. "junk" has no
// "=" and makes no entry.
TEST_F(DocFilterTest, ModesCombineTheEntries) {
    struct Case {
        const char* filter;
        int mode;
        std::vector<bool> passes;
    };
    const Case cases[] = {
        {"num_page=10-20;time_year=-2000", 1, {false, false, false, false}},
        {"num_page=10-20;time_year=-2000", 0, {true, true, false, false}},
        {"num_page=10-20;time_year=-2000", -1, {false, false, true, true}},
        {"num_page=10-20;POS=[NN]", 7, {true, false, false, false}},
        {"", 0, {true, true, true, true}},  // an empty text keeps mode "all" and no entries
        {"junk", 0, {false, false, false, false}},  // mode "any" with no entries
        {"junk", -1, {true, true, true, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(Filter(c.filter, c.mode), c.passes) << c.filter << " " << c.mode;
}

// A later entry of the same name replaces the earlier one, so A keeps only w; an item with no "="
// ends reading, so D after "stop" is never entered.
TEST_F(DocFilterTest, FilterTextGivesOneEntryPerName) {
    qav::CConditionEx cond;
    cond.SetFilter("A=x;B=[y z];A=w", 1);
    EXPECT_EQ(cond.m_filters, (std::unordered_map<std::string, std::set<std::string>>{
                                  {"A", {"w"}}, {"B", {"y", "z"}}}));
    cond.SetFilter("C=1;stop;D=2", 1);
    EXPECT_EQ(cond.m_filters.count("C"), 1u);
    EXPECT_EQ(cond.m_filters.count("D"), 0u);
    cond.ClearFilter();
    EXPECT_TRUE(cond.m_filters.empty());
    EXPECT_EQ(cond.m_nFilterMode, qav::CConditionEx::kFilterAll);
}

// Here the pos key matches in any letter case (pos, POS, Pos); 1:512 has no information yet passes
// POS checks through its tag, while the unknown 2:512 fails every POS and Cat check. print and
// $WordsNum are not document checks and pass all four sentences.
TEST_F(DocFilterTest, DocumentChecks) {
    struct Case {
        const char* condition;
        std::vector<bool> passes;
    };
    const Case cases[] = {
        {"Cat=体育_足球", {true, false, false, false}},
        {"Cat=[体育_足球]", {false, false, false, false}},  // a bracketed value compares as written
        {"num_page=15;time_year=2019", {true, false, false, false}},
        {"pos=[NN VP]", {true, true, true, false}},
        {"POS=[VP]", {false, true, false, false}},
        {"Pos=VP", {false, true, false, false}},
        {"pos=[XX]", {false, false, false, false}},
        {"pos=[]", {false, false, false, false}},
        {"print($1)", {true, true, true, true}},
        {"$WordsNum=2", {true, true, true, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(Check(c.condition), c.passes) << c.condition;
}

TEST(DocFilterTagTest, TagIdentifiersCompareWhole) {
    // 301 tags: identifier 300 would alias 44 if cut to 8 bits.
    std::vector<std::string> tags;
    for (int i = 0; i <= 300; ++i) tags.push_back("T" + std::to_string(i));
    qztest::TempDir dir;
    qav::CHashTableInfo info;
    // The one sentence carries tag index 300, named T300.
    qztest::LoadSentInfo(info, dir, tags, {{0, 512, 0, 300}}, {{}});
    qav::CConditionEx cond;
    cond.SetFilter("POS=[T44]", 1);
    // Through SetFilter and IsInFilter, T44 is rejected and T300 kept; the lower-case pos
    // condition below is checked through IsOK the same way.
    EXPECT_FALSE(cond.IsInFilter(SentKey(0, 512), info));
    cond.SetFilter("POS=[T300]", 1);
    EXPECT_TRUE(cond.IsInFilter(SentKey(0, 512), info));
    cond.SetCondition("pos=[T44]");
    EXPECT_FALSE(cond.IsOK(SentKey(0, 512), info));
}

}  // namespace
