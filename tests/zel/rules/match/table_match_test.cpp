/*
 * Checks the table cluster's lookups. The text forms scan a GBK string for table entries at its
 * start, anywhere in it, or at its end. The Ex forms do the same over lattice columns and take
 * account of word units already there. Item-KV entries match units by their attributes rather than
 * their text, and unit conditions and the collocation interface reach the same tables. Each test
 * starts from four freshly built and loaded tables and exits the cluster at the end. Inputs go in
 * as GBK through Gbk and come back as UTF-8 through Words for comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "zel/lattice/collocation_tables.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/match/table_front.h"
#include "zel/rules/match/unit_conditions.h"
#include "zel/rules/tables/table_support.h"

namespace zel {
namespace {

using qztest::Gbk;

// Words of the results, in UTF-8.
std::vector<std::string> Words(const std::vector<CTableItemEx>& out) {
    std::vector<std::string> words;
    // item.word is GBK, so each word is converted back; this lets the expectations be written as
    // UTF-8 literals.
    for (const CTableItemEx& item : out) words.push_back(qztest::Utf8(item.word));
    return words;
}

class TableMatch : public ::testing::Test {
protected:
    void SetUp() override {
        // A line starting with '.' opens a table and the lines after it are its entries. Role
        // holds only the item-KV entry, while Mixed holds a plain word and that entry together.
        ASSERT_TRUE(BuildTables(dir,
                                ".Place\n北京\n北京大学\n大学\n"
                                ".Num\n一\n"
                                ".Role\nPOS=ns Role=place\n"
                                ".Mixed\n北京\nPOS=ns Role=place\n"));
        // Loading reads the tables just written into dir, so it has to come after building.
        ASSERT_TRUE(LoadTables(dir));
    }
    // The cluster is process-wide state, so exiting it here keeps one test's tables from serving
    // the next test.
    void TearDown() override { TableClusterExit(); }

    // The lattice of a sentence with a word unit over columns from..to.
    CUnit& Word(CLattice& lattice, const char* utf8, int to, const char* attributes) {
        std::string id;
        // EXPECT is used rather than ASSERT because a fatal gtest assertion cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(lattice.AddNewUnit(to, Gbk(utf8).c_str(), kUnitWord, id, -1, false, attributes));
        return *lattice.GetLatticeUnit(id.c_str());
    }

    qztest::TempDir dir;
    // out and positions are shared by every call in a test and the lookups add to them, so a test
    // clears them wherever it expects a fresh list.
    std::vector<CTableItemEx> out;
    std::vector<int> positions;
};

TEST_F(TableMatch, TextFormsGiveLongestFirst) {
    // Begin lists the entries that open the string, longest first. The third argument caps how
    // many are kept, so with 1 only 北京大学 remains.
    ASSERT_TRUE(TableClusterIsStrBegin(Gbk("北京大学生").c_str(), "Place", 10, out));
    EXPECT_EQ(Words(out), (std::vector<std::string>{"北京大学", "北京"}));
    out.clear();
    ASSERT_TRUE(TableClusterIsStrBegin(Gbk("北京大学生").c_str(), "Place", 1, out));
    EXPECT_EQ(Words(out), std::vector<std::string>{"北京大学"});
    out.clear();
    // Mid tries every start and records, for each hit, the character index of its last character:
    // 北京大学 and 大学 end at 学 (3), and 北京 ends at 京 (1).
    ASSERT_TRUE(TableClusterIsStrMid(Gbk("北京大学生").c_str(), "Place", 10, out, positions));
    EXPECT_EQ(Words(out), (std::vector<std::string>{"北京大学", "北京", "大学"}));
    EXPECT_EQ(positions, (std::vector<int>{3, 1, 3}));
    out.clear();
    // End keeps only entries that close the string, so 北京 is absent, as IsItemIn then confirms.
    ASSERT_TRUE(TableClusterIsStrEnd(Gbk("在北京大学").c_str(), "Place", 10, out));
    EXPECT_EQ(Words(out), (std::vector<std::string>{"北京大学", "大学"}));
    EXPECT_TRUE(IsItemIn(Gbk("大学").c_str(), out));
    EXPECT_FALSE(IsItemIn(Gbk("北京").c_str(), out));
    EXPECT_FALSE(IsItemIn(nullptr, out));

    // No such table: false, and out as it was.
    EXPECT_FALSE(TableClusterIsStrBegin(Gbk("北京").c_str(), "Nowhere", 10, out));
    // The 2 is the two End results still in out from before.
    EXPECT_EQ(out.size(), 2u);
}

TEST_F(TableMatch, ItemKVTablesAnswerWhatTheyFound) {
    // A prefix found counts, and nothing found is false, item-KV entries or not.
    EXPECT_TRUE(TableClusterIsStrBegin(Gbk("北京大学").c_str(), "Mixed", 10, out));
    out.clear();
    EXPECT_FALSE(TableClusterIsStrMid(Gbk("我爱").c_str(), "Mixed", 10, out, positions));
    EXPECT_FALSE(TableClusterIsStrEnd(Gbk("我爱").c_str(), "Mixed", 10, out));
    EXPECT_TRUE(out.empty());
}

TEST_F(TableMatch, LatticeFormsKeepUnitsWhole) {
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild(Gbk("我爱北京大学。").c_str()));
    // Over the lattice, positions are the columns of each hit's last character: in 我爱北京大学。 学 is
    // column 5 and 京 is column 3.
    ASSERT_TRUE(TableClusterIsStrMidEx(lattice, "Place", 0, out, positions, nullptr));
    EXPECT_EQ(Words(out), (std::vector<std::string>{"北京大学", "北京", "大学"}));
    EXPECT_EQ(positions, (std::vector<int>{5, 3, 5}));

    // R2LEx from column 5 finds 北京大学 and appends it after the three results still in out. Starting
    // from -1 there is no column, and the call fails.
    ASSERT_TRUE(TableClusterIsStrMid_R2LEx(lattice, "Place", 5, out, positions, nullptr));
    EXPECT_EQ(Words(out), (std::vector<std::string>{"北京大学", "北京", "大学", "北京大学"}));  // appended
    EXPECT_FALSE(TableClusterIsStrMid_R2LEx(lattice, "Place", -1, out, positions, nullptr));

    out.clear();
    // The fourth argument of BeginEx is the starting column, here 2 for 北.
    ASSERT_TRUE(TableClusterIsStrBeginEx(lattice, "Place", 10, 2, out));
    EXPECT_EQ(Words(out), (std::vector<std::string>{"北京大学", "北京"}));
    out.clear();
    // The fourth argument of EndEx is the ending column; column 1 (爱) ends no Place entry.
    ASSERT_TRUE(TableClusterIsStrEndEx(lattice, "Place", 10, 5, out));
    EXPECT_EQ(Words(out), (std::vector<std::string>{"北京大学", "大学"}));
    out.clear();
    EXPECT_FALSE(TableClusterIsStrEndEx(lattice, "Place", 10, 1, out));

    // A unit over 京大 drops 大学, which would begin inside it.
    Word(lattice, "京大", 4, "POS=x");
    // out is empty again after the clear before the last EndEx, so it holds only the hits that
    // survive.
    ASSERT_TRUE(TableClusterIsStrMidEx(lattice, "Place", 0, out, positions, nullptr));
    EXPECT_EQ(Words(out), (std::vector<std::string>{"北京大学", "北京"}));
}

TEST_F(TableMatch, LatticeMidSearchStopsAtTenResults) {
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild(Gbk("一一一一一一一一一一一一一一一").c_str()));
    // Fifteen 一 would give fifteen hits, but the search stops after ten, at columns 0 through 9.
    ASSERT_TRUE(TableClusterIsStrMidEx(lattice, "Num", 0, out, positions, nullptr));
    EXPECT_EQ(out.size(), 10u);
    EXPECT_EQ(positions.front(), 0);
    EXPECT_EQ(positions.back(), 9);
}

TEST_F(TableMatch, ItemKVEntriesMatchUnits) {
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild(Gbk("我爱北京。").c_str()));
    CUnit& beijing = Word(lattice, "北京", 3, "POS=ns");
    // The single entry of Role needs POS=ns, which the added unit 北京 carries. The result holds the
    // unit's head word, with the rest of the entry, Role=place, as its value.
    ASSERT_TRUE(TableClusterIsStrBeginEx(lattice, "Role", 10, 2, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].word, beijing.GetHeadWord());
    EXPECT_EQ(out[0].value, "Role=place");
    out.clear();
    EXPECT_TRUE(TableClusterIsStrEndEx(lattice, "Role", 10, 3, out));
    out.clear();
    // The unit 北京 ends at column 3, not 2, so ending at column 2 finds nothing.
    EXPECT_FALSE(TableClusterIsStrEndEx(lattice, "Role", 10, 2, out));

    ASSERT_TRUE(TableClusterIsStrMidEx(lattice, "Role", 0, out, positions, nullptr));
    ASSERT_EQ(out.size(), 1u);
    // The hit's position is 3, the column where the unit 北京 ends.
    EXPECT_EQ(positions, std::vector<int>{3});
    out.clear();
    positions.clear();
    ASSERT_TRUE(TableClusterIsStrMid_R2LEx(lattice, "Role", 3, out, positions, nullptr));
    EXPECT_EQ(out.size(), 1u);
}

TEST_F(TableMatch, HeadWordsOfUnitsAsSynonyms) {
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild(Gbk("我爱北京。").c_str()));
    CUnit& beijing = Word(lattice, "北京", 3, "POS=ns");
    beijing.HeadWord = Gbk("北京大学");
    // MidUnit looks up units' head words rather than their text. The head word of 北京 is 北京大学,
    // which is in Place, so the hit is the unit's own word with Syn= plus the head word as its
    // value.
    ASSERT_TRUE(TableClusterIsStrMidUnit(lattice, "Place", out, positions));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].word, Gbk("北京"));
    EXPECT_EQ(out[0].value, Gbk("Syn=北京大学"));
    EXPECT_EQ(positions, std::vector<int>{3});
    EXPECT_FALSE(TableClusterIsStrMidUnit(lattice, "Nowhere", out, positions));
}

TEST_F(TableMatch, UnitConditionsAskTables) {
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild(Gbk("我爱北京。").c_str()));
    CUnit& beijing = Word(lattice, "北京", 3, "POS=ns");
    CUnit& love = *lattice.GetLatticeUnit("(1,1)");
    struct Case {
        CUnit* unit;
        const char* condition;
        bool holds;
    } cases[] = {
        {&beijing, "Word=Place", true},     {&love, "Word=Place", false},     {&beijing, "Word=Nowhere", false},
        {&beijing, "Prefix=Place", true},   {&beijing, "Suffix=Place", true}, {&love, "Prefix=Place", false},
        {&beijing, "HeadWord=Role", true},  {&love, "HeadWord=Role", false},  {&beijing, "Word=Place!", false},
        {&beijing, "Word!=Place", false},   {&love, "Word!=Place", true},
    };
    // Word, Prefix and Suffix name a table to look the unit's text up in, and HeadWord=Role goes
    // through the item-KV entry. Word=Place! does not hold for 北京, while != negates the item, so 爱
    // passes Word!=Place.
    for (const Case& c : cases) EXPECT_EQ(CheckAtt(*c.unit, c.condition), c.holds) << c.condition;
}

TEST_F(TableMatch, CollocationReachesTheClusterThroughTheLatticeInterface) {
    CollocationTables* tables = GetCollocationTables();
    ASSERT_NE(tables, nullptr);
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild(Gbk("我爱北京大学。").c_str()));
    // matches starts with one element yet holds three after IsStrMidEx, so that call replaces the
    // list. R2LEx then appends to it, bringing it to four.
    std::vector<CollMatch> matches{CollMatch{}};
    ASSERT_TRUE(tables->IsStrMidEx(lattice, "Place", 0, matches, nullptr));
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[1].word, Gbk("北京"));
    EXPECT_EQ(matches[1].column, 3);
    EXPECT_TRUE(tables->IsStrMid_R2LEx(lattice, "Place", 5, matches, nullptr));
    EXPECT_EQ(matches.size(), 4u);
    EXPECT_FALSE(tables->IsStrMid_R2LEx(lattice, "Nowhere", 5, matches, nullptr));
    EXPECT_FALSE(tables->IsStrMid_R2LEx(lattice, "Place", -1, matches, nullptr));

    std::string value;
    // IsStrEqual needs a whole entry: 北京 is one in Mixed, but 大学 is not.
    EXPECT_TRUE(tables->IsStrEqual("Mixed", Gbk("北京").c_str(), value));
    EXPECT_FALSE(tables->IsStrEqual("Mixed", Gbk("大学").c_str(), value));
    CKVTable config;
    config.Insert2KV("Limit", "Len=4");
    // Unit (5,1) is the one-character 学, so the given limit Len=1 holds. With an empty text the
    // only limit left is the config's Len=4, which a one-character unit does not meet, and the
    // answer is false.
    EXPECT_TRUE(tables->IsLimit(lattice, *lattice.GetLatticeUnit("(5,1)"), nullptr, config, "Limit=Len=1"));
    EXPECT_FALSE(tables->IsLimit(lattice, *lattice.GetLatticeUnit("(5,1)"), nullptr, config, ""));
}

}  // namespace
}  // namespace zel
