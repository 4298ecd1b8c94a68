/*
 * Tests CTableCluster, which keeps GBK word tables under names. Insert works only after
 * TableClusterInit. IsStrBegin, IsStrEnd, IsStrMid and IsStrEqual ask whether a text begins with,
 * ends with, contains or equals a word of the named table. GetTable lists a table's keys. A second
 * Insert under the same name replaces the table, and TableClusterExit drops every table. CTable's
 * per-character length bounds and GetHZNo are tested directly.
 */
#include "qav/index/wordtable/table_cluster.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using qztest::Gbk;

// "china" holds two words, one a prefix of the other; "person" holds one Han word; "ascii" holds a
// two-byte word with no Han character; "empty" holds nothing.
class TableClusterTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cluster.TableClusterInit());
        ASSERT_TRUE(cluster.Insert({Gbk("中国"), Gbk("中国人")}, "china"));
        ASSERT_TRUE(cluster.Insert({Gbk("人")}, "person"));
        ASSERT_TRUE(cluster.Insert({"ab"}, "ascii"));
        ASSERT_TRUE(cluster.Insert({}, "empty"));
    }

    qav::CTableCluster cluster;
};

TEST_F(TableClusterTest, BeginEndAndMiddleTests) {
    struct Case {
        std::string text;  // UTF-8
        const char* table;
        bool begin, end, mid;
    };
    // Fields: text in UTF-8, table name, and the expected answers of IsStrBegin, IsStrEnd and
    // IsStrMid. For "中国人民", the text begins with 中国人 but ends with 民, which no word ends, so begin
    // and middle hold and end does not.
    const std::vector<Case> cases = {
        // The three-character word is tried first.
        {"中国人民", "china", true, false, true},
        {"在中国", "china", false, true, true},
        {"我们中国人", "china", false, true, true},
        {"我们中国人民", "china", false, false, true},
        {"中", "china", false, false, false},
        {"人民", "person", true, false, true},
        {"人", "person", true, true, true},
        {"工人", "person", false, true, true},
        // Texts under 4 bytes always try one character.
        {"ab", "ascii", true, true, true},
        {"abc", "ascii", true, false, true},
        // 4 bytes or more that do not begin or end with a Han character.
        {"abcd", "ascii", false, false, false},
        {"ab中国", "ascii", false, false, false},
        // A byte that is not part of a Han character moves the scan by one.
        {"x中国", "china", false, true, true},
        // A two-byte character that is not Han moves it by two: read a byte
        // at a time, it would set the scan off the characters after it.
        {"？中国", "china", false, true, true},
        {"我：中国人民", "china", false, false, true},
        {"€，中国", "china", false, true, true},
        {"", "china", false, false, false},
        {"", "ascii", false, false, false},
        {"中国", "empty", false, false, false},
        {"ab", "empty", false, false, false},
        {"中国", "no such table", false, false, false},
    };
    // Each text is converted to GBK before the queries. An empty text, an empty table or an
    // unknown table answers false to all three.
    for (const Case& c : cases) {
        std::string text = Gbk(c.text);
        EXPECT_EQ(cluster.IsStrBegin(text, c.table), c.begin) << c.text << " in " << c.table;
        EXPECT_EQ(cluster.IsStrEnd(text, c.table), c.end) << c.text << " in " << c.table;
        EXPECT_EQ(cluster.IsStrMid(text, c.table), c.mid) << c.text << " in " << c.table;
    }
}

TEST_F(TableClusterTest, EqualityNeedsTheWholeKey) {
    // Non-default starting values: a match must overwrite them with "" and 0, since "china" was
    // inserted with neither.
    std::string value = "stale";
    uint32_t number = 7;
    EXPECT_TRUE(cluster.IsStrEqual(Gbk("中国"), "china", value, number));
    EXPECT_EQ(value, "");
    EXPECT_EQ(number, 0u);
    EXPECT_TRUE(cluster.IsStrEqual(Gbk("中国人"), "china", value, number));
    // A prefix of a key and a text longer than a key both fail, so equality needs the whole key.
    EXPECT_FALSE(cluster.IsStrEqual(Gbk("中"), "china", value, number));
    EXPECT_FALSE(cluster.IsStrEqual(Gbk("中国人民"), "china", value, number));
    EXPECT_FALSE(cluster.IsStrEqual("", "empty", value, number));
    EXPECT_FALSE(cluster.IsStrEqual(Gbk("中国"), "no such table", value, number));
}

TEST_F(TableClusterTest, GetTableListsKeysInOrder) {
    ASSERT_TRUE(cluster.Insert({"y", "x"}, "xy"));
    std::string out = "stale";
    ASSERT_TRUE(cluster.GetTable("xy", out));
    // The keys come out sorted, each followed by "|", whatever order they were inserted in.
    EXPECT_EQ(out, "x|y|");
    ASSERT_TRUE(cluster.GetTable("empty", out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(cluster.GetTable("no such table", out));
}

TEST_F(TableClusterTest, SecondTableOfANameReplacesTheFirst) {
    // The new "china" table keeps none of the old words, so "中国人" no longer begins with one of its
    // words.
    ASSERT_TRUE(cluster.Insert({Gbk("日本")}, "china"));
    EXPECT_FALSE(cluster.IsStrBegin(Gbk("中国人"), "china"));
    EXPECT_TRUE(cluster.IsStrBegin(Gbk("日本人"), "china"));
}

TEST_F(TableClusterTest, OverlongWordsAreLeftOutOfATable) {
    const std::string longest(2047, 'a');
    const std::string too_long(2048, 'b');
    const std::string far_too_long(100000, 'c');
    // Insert succeeds even though it drops the words of 2,048 bytes or more; only the 2,047-byte
    // word and "ok" are kept.
    ASSERT_TRUE(cluster.Insert({longest, too_long, far_too_long, "ok"}, "long"));
    std::string value;
    uint32_t number = 0;
    EXPECT_TRUE(cluster.IsStrEqual(longest, "long", value, number));
    EXPECT_FALSE(cluster.IsStrEqual(too_long, "long", value, number));
    EXPECT_FALSE(cluster.IsStrEqual(far_too_long, "long", value, number));
    EXPECT_TRUE(cluster.IsStrEqual("ok", "long", value, number));
    std::string keys;
    ASSERT_TRUE(cluster.GetTable("long", keys));
    EXPECT_EQ(keys, longest + "|ok|");
}

TEST_F(TableClusterTest, ExitDropsEveryTableAndInitStartsAfresh) {
    cluster.TableClusterExit();
    EXPECT_FALSE(cluster.IsStrBegin(Gbk("中国人民"), "china"));
    testing::internal::CaptureStdout();
    // Before TableClusterInit, Insert prints a warning and "<name> ignored" and returns false.
    EXPECT_FALSE(cluster.Insert({"x"}, "before init"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: invalid hash address.\nbefore init ignored\n");
    ASSERT_TRUE(cluster.TableClusterInit());
    ASSERT_TRUE(cluster.Insert({Gbk("中国")}, "china"));
    EXPECT_TRUE(cluster.IsStrBegin(Gbk("中国人民"), "china"));
    // Only "china" was inserted again, so the fixture's "person" table is gone.
    EXPECT_FALSE(cluster.IsStrBegin(Gbk("人民"), "person"));
}

// The length arrays keep, per Han character, the longest word that starts
// (low byte) or has it second (high byte); from the end likewise.
TEST(WordTableLengths, BoundsFollowTheLongestWords) {
    qav::CTable table;
    table.SetTable_Set({Gbk("中国"), Gbk("中国人"), Gbk("国"), "ab"}, "t");
    struct Case {
        std::string text;
        int from_start, from_end;
    };
    // "在中国" gives 2 from the end because 国 ends both "中国" and "国", and the longer word counts.
    // "abcd" gives 0 because it neither begins nor ends with a Han character.
    const std::vector<Case> cases = {
        {"中国人民", 3, 0},  // 中 starts 3 characters; 民 ends nothing
        {"国人", 1, 3},      // 国 starts only itself; 人 ends 中国人
        {"在中国", 0, 2},
        {"国", 1, 1},
        {"ab", 1, 1},
        {"abcd", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        std::string text = Gbk(c.text);
        EXPECT_EQ(table.GetMaxLen_R(text), c.from_start) << c.text;
        EXPECT_EQ(table.GetMaxLen_L(text), c.from_end) << c.text;
    }
    // 啊 and 齄 are the first and last Han characters of GB2312, numbered 0 and 6767. Punctuation
    // and a lone lead byte give -1.
    EXPECT_EQ(qav::GetHZNo(Gbk("啊")), 0);
    EXPECT_EQ(qav::GetHZNo(Gbk("齄")), 6767);
    EXPECT_EQ(qav::GetHZNo(Gbk("、")), -1);
    EXPECT_EQ(qav::GetHZNo("\xB0"), -1);
}

}  // namespace
