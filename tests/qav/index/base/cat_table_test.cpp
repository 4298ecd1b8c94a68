/*
 * Tests the process-wide category table qav::g_mCatTable: how CatTableInit reads a category file
 * into it, how its Add, Remove, Words and InsertWordsInto calls behave, and whether readers
 * running beside writers see only whole entries. Because the table is shared by the whole process,
 * the fixture clears it before and after each test, so no test sees another's categories. LoadText
 * writes the given text to cat.txt in a per-test temporary folder and loads it. Snapshot turns the
 * table into an ordered map of sets, so a whole table compares with one EXPECT_EQ whatever the
 * word order.
 */
#include "qav/index/base/cat_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

using qztest::Gbk;
using Table = std::map<std::string, std::set<std::string>>;

// Builds the map from Names and Words; collecting into sets drops repeated words, so only which
// words a category holds is compared.
Table Snapshot() {
    Table table;
    for (const std::string& name : qav::g_mCatTable.Names()) {
        const std::vector<std::string> words = qav::g_mCatTable.Words(name);
        // table[name] creates the entry even when Words returns nothing, so a category with no
        // words still shows as an empty set.
        table[name].insert(words.begin(), words.end());
    }
    return table;
}

class CatTableTest : public ::testing::Test {
protected:
    void SetUp() override { qav::g_mCatTable.Clear(); }
    void TearDown() override { qav::g_mCatTable.Clear(); }

    // Overwrites the same cat.txt on each call and does not clear the table, so calls within one
    // test add to what earlier calls loaded.
    bool LoadText(const std::string& text) {
        qztest::WriteFile(dir_.file("cat.txt"), text);
        return qav::CatTableInit(dir_.file("cat.txt"));
    }

    qztest::TempDir dir_;
};

TEST_F(CatTableTest, FileLayouts) {
    const std::string one = Gbk("一"), two = Gbk("二");
    // 1500 bytes are more than one piece holds: the first 1023 bytes become one word and the
    // remaining 477 another (1023 + 477 = 1500).
    const std::string longWord(1500, 'a');
    // In order, the cases show that a repeated word is kept once; spaces and tabs at a line's
    // start and end go but inner ones stay; CRLF ends a line and a leading '.' also names a
    // category; lines starting with '/' and blank lines are skipped; a category with no words does
    // not appear, at the end too; words before any category are dropped; and a category named
    // again gains the later words.
    struct Case {
        std::string text;
        Table expected;
    } cases[] = {
        {"#NUM\n" + one + "\n" + two + "\n" + one + "\n", {{"NUM", {one, two}}}},
        {" \t#NUM\n  " + one + " \t\n" + Gbk("一 二") + "\n", {{"NUM", {one, Gbk("一 二")}}}},
        {"#A\r\nx\r\n.B\ny\n", {{"A", {"x"}}, {"B", {"y"}}}},
        {"// note\n\n#A\n/x\n  // y\nx\n", {{"A", {"x"}}}},
        {"#A\n#B\nx\n", {{"B", {"x"}}}},
        {"#A\nx\n#B\n", {{"A", {"x"}}}},
        {"w\nv\n#A\nx\n", {{"A", {"x"}}}},
        {"#A\nx\n#B\ny\n#A\nz\n", {{"A", {"x", "z"}}, {"B", {"y"}}}},
        // A line longer than the reader's piece is read as two lines.
        {"#A\n" + longWord + "\n", {{"A", {std::string(477, 'a'), std::string(1023, 'a')}}}},
    };
    // The table is cleared per case because LoadText only adds to it.
    for (const Case& c : cases) {
        // Shows the first 40 bytes of the case as UTF-8, so a failure names its case readably.
        SCOPED_TRACE(qztest::Utf8(c.text.substr(0, 40)));
        qav::g_mCatTable.Clear();
        ASSERT_TRUE(LoadText(c.text));
        EXPECT_EQ(Snapshot(), c.expected);
    }
}

TEST_F(CatTableTest, LoadsMergeAndAMissingFileChangesNothing) {
    ASSERT_TRUE(LoadText("#A\nx\ny\n"));
    // The second load adds z to A and adds B, while y, present in both loads, is kept once.
    ASSERT_TRUE(LoadText("#A\ny\nz\n#B\nq\n"));
    const Table expected = {{"A", {"x", "y", "z"}}, {"B", {"q"}}};
    EXPECT_EQ(Snapshot(), expected);

    EXPECT_FALSE(qav::CatTableInit(dir_.file("missing.txt")));
    // A path of 1024 characters is refused as well, and neither failure touches what the two loads
    // built.
    EXPECT_FALSE(qav::CatTableInit(std::string(1024, 'a')));
    EXPECT_EQ(Snapshot(), expected);
}

// A missing table is the usual case and says nothing; a table that is there
// but no file (a folder, a device) is refused, and says so.
TEST_F(CatTableTest, OnlyATableThatIsThereButNoFileIsAnError) {
    const struct {
        std::string path;
        std::string log;
    } cases[] = {
        {dir_.file("missing.txt"), ""},
        {dir_.path(), "Error: category table " + dir_.path() + " is not a regular file\n"},
        {"/dev/null", "Error: category table /dev/null is not a regular file\n"},
    };
    for (const auto& c : cases) {
        // Capturing per case compares each case's output on its own; a missing file must print
        // nothing.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(qav::CatTableInit(c.path)) << c.path;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.log) << c.path;
    }
    // None of the three calls added a category.
    EXPECT_TRUE(Snapshot().empty());
}

// A zero byte would end a word there: the table is refused, naming the line.
TEST_F(CatTableTest, AZeroByteRefusesTheTable) {
    using namespace std::string_literals;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(LoadText("#A\nx\nab\0cd\n"s));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: category table " + dir_.file("cat.txt") +
                  " line 3 holds a zero byte, which a text file cannot hold\n");
    // The whole file is refused: not even x, read before the bad line, is kept.
    EXPECT_TRUE(Snapshot().empty());
}

TEST_F(CatTableTest, Operations) {
    // B is added twice with x in both; Words returns x, y, z sorted and once each, and A exists
    // with no words.
    qav::g_mCatTable.Add("B", {"y", "x"});
    qav::g_mCatTable.Add("A", {});
    qav::g_mCatTable.Add("B", {"x", "z"});
    EXPECT_EQ(qav::g_mCatTable.Size(), 2u);
    EXPECT_EQ(qav::g_mCatTable.Names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(qav::g_mCatTable.Words("B"), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_TRUE(qav::g_mCatTable.Words("C").empty());
    EXPECT_TRUE(qav::g_mCatTable.Contains("A"));
    EXPECT_FALSE(qav::g_mCatTable.Contains("C"));

    // The existing w stays: InsertWordsInto adds to the set, and for the unknown C it returns
    // false and adds nothing.
    std::set<std::string> out = {"w"};
    EXPECT_TRUE(qav::g_mCatTable.InsertWordsInto("B", out));
    EXPECT_FALSE(qav::g_mCatTable.InsertWordsInto("C", out));
    EXPECT_EQ(out, (std::set<std::string>{"w", "x", "y", "z"}));

    // Remove is true only while the category exists.
    EXPECT_TRUE(qav::g_mCatTable.Remove("B"));
    EXPECT_FALSE(qav::g_mCatTable.Remove("B"));
    EXPECT_EQ(qav::g_mCatTable.Names(), (std::vector<std::string>{"A"}));
    qav::g_mCatTable.Clear();
    EXPECT_EQ(qav::g_mCatTable.Size(), 0u);
}

// Query threads read categories while others add, remove and clear them; the
// sanitizers report any access to freed or half-built nodes.
TEST_F(CatTableTest, ConcurrentReadersAndWriters) {
    const std::vector<std::string> words = {"a", "b", "c", "d"};
    std::atomic<bool> stop{false};
    std::atomic<long> badReads{0};

    // Four reader threads run until stop is set, each listing every category and checking its
    // words.
    std::vector<std::thread> threads;
    for (int r = 0; r < 4; ++r) {
        threads.emplace_back([&] {
            while (!stop) {
                for (const std::string& name : qav::g_mCatTable.Names()) {
                    std::vector<std::string> got = qav::g_mCatTable.Words(name);
                    // Writers only ever add the words above, so any other
                    // content is a torn read.
                    for (const std::string& w : got)
                        if (w.size() != 1 || w[0] < 'a' || w[0] > 'd') ++badReads;
                }
                // K0 only ever receives words from the list of four, so more than four entries in
                // one read cannot come from a whole entry.
                std::set<std::string> out;
                qav::g_mCatTable.InsertWordsInto("K0", out);
                if (out.size() > words.size()) ++badReads;
            }
        });
    }
    // Two writers cycle through K0 to K7, removing a name when i % 7 equals the writer's number
    // and clearing the table at i = 499, 999, 1499 and 1999.
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < 2000; ++i) {
                const std::string name = "K" + std::to_string(i % 8);
                // The two words come from the list of four, e.g. writer 1 at i = 2 adds words[3]
                // "d" and words[2] "c".
                qav::g_mCatTable.Add(name, {words[(i + w) % 4], words[(i * 3) % 4]});
                if (i % 7 == w) qav::g_mCatTable.Remove(name);
                if (i % 500 == 499) qav::g_mCatTable.Clear();
            }
        });
    }
    // Writers are joined first and stop is set only then, so readers run through the whole write
    // phase.
    for (size_t i = 4; i < threads.size(); ++i) threads[i].join();
    stop = true;
    for (size_t i = 0; i < 4; ++i) threads[i].join();
    EXPECT_EQ(badReads, 0);
}

}  // namespace
