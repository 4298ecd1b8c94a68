// The table indexer: text sources with headers, items and "Item:" blocks,
// JSON sources with nested attributes and collocation lists.
#include <gtest/gtest.h>

#include "table_support.h"

namespace zel {
namespace {

using qztest::Gbk;
using qztest::Utf8;

using ItemList = std::vector<std::pair<std::string, std::string>>;

// RecordNames lists the index records in file order and Items lists a loaded table's items in
// stored order, both converted to UTF-8 for readable expectations.
class TableIndexer : public ::testing::Test {
protected:
    void TearDown() override { TableClusterExit(); }

    std::vector<std::string> RecordNames() {
        std::vector<TableIndexRecord> records;
        EXPECT_TRUE(DecodeTableIndex(qztest::ReadFile(dir.file("Ttable.idx")), records));
        std::vector<std::string> names;
        for (const TableIndexRecord& record : records) names.push_back(Utf8(record.name));
        return names;
    }
    ItemList Items(const char* table) {
        ItemList items;
        for (const CTableItem& item : Table(table)->items()) items.emplace_back(Utf8(item.key), Utf8(item.value));
        return items;
    }

    qztest::TempDir dir;
};

TEST_F(TableIndexer, EveryHeaderOpensATableWithAnIndex) {
    // Each table's record is directly followed by its "KV-" record; 丙 has no attributes and is
    // stored with an empty value.
    ASSERT_TRUE(BuildTables(dir, ".T1\n甲 A=1\n乙 A=2\n.T2\n丙\n"));
    EXPECT_EQ(RecordNames(), (std::vector<std::string>{"T1", "KV-T1", "T2", "KV-T2"}));
    ASSERT_TRUE(LoadTables(dir));
    EXPECT_EQ(Items("T1"), (ItemList{{"甲", "A=1"}, {"乙", "A=2"}}));
    EXPECT_EQ(Items("T2"), (ItemList{{"丙", ""}}));
}

TEST_F(TableIndexer, LinesBeforeTheFirstHeaderFormATableOfTheSourceName) {
    // The comment line and the "(" line are skipped, the lines before the first header go to a
    // table named after the source file without its extension, and "Table of words W" opens table
    // W.
    ASSERT_TRUE(BuildTables(dir, "// a comment\n(\n甲 A=1\n\n  B=2\nTable of words W\n乙\n", "words.txt"));
    // The unnamed table gets no KV record; the second build shows an item carrying IdxKV=Yes gives
    // it one.
    EXPECT_EQ(RecordNames(), (std::vector<std::string>{"words", "W", "KV-W"}));
    ASSERT_TRUE(LoadTables(dir));
    // A line that begins with a blank continues the item before it.
    EXPECT_EQ(Items("words"), (ItemList{{"甲", "A=1  B=2"}}));
    ASSERT_TRUE(BuildTables(dir, "甲 A=1 IdxKV=Yes\n", "more.txt"));
    EXPECT_EQ(RecordNames().back(), "KV-more");
}

TEST_F(TableIndexer, ItemBlocksGatherTheLinesThatFollow) {
    // 甲 (BCD7) is listed before 中 (D6D0) because items are kept in byte order, not source order.
    ASSERT_TRUE(BuildTables(dir, ".T\nItem:中 国\nPOS=n\n\nFreq=3\nItem:甲\n[\nA=1\nPOS=v&Len=2 Role=x\n"));
    ASSERT_TRUE(LoadTables(dir));
    // The key keeps its inner blank (in full width); an empty line adds a
    // blank; bracket lines are skipped even here.
    EXPECT_EQ(Items("T"), (ItemList{{"甲", "A=1 POS=v&Len=2 Role=x"}, {"中　国", "POS=n  Freq=3"}}));
}

TEST_F(TableIndexer, ConditionKeysBecomeItemKVEntries) {
    CTable built;
    bool hasColl = true;
    // A condition key is enough to give the table item-KV entries; hasColl starts true and comes
    // back false, since no item has a "Coll" attribute.
    built.SetTableEx("T", {"abc", "POS=v&Len=2 Role=x"}, false, hasColl);
    EXPECT_TRUE(built.HasItemKV());
    EXPECT_FALSE(hasColl);
    ASSERT_TRUE(BuildTables(dir, ".T\nPOS=v&Len=2 Role=x\nabc\n#Global G=1\n"));
    ASSERT_TRUE(LoadTables(dir));
    // The plain key abc is stored widened, while "#Global" and the condition key keep their
    // half-width bytes.
    EXPECT_EQ(Items("T"), (ItemList{{"#Global", "G=1"}, {"POS=v&Len=2", "Role=x"}, {"ａｂｃ", ""}}));
    ASSERT_EQ(Table("T")->itemKVs().size(), 1u);
    EXPECT_EQ(Table("T")->itemKVs()[0].key, "POS=v&Len=2");
    EXPECT_EQ(Table("T")->itemKVs()[0].value, "Role=x");
}

// Each value of the attribute yields one line of that value followed by the whole rest of the
// source line; without the attribute only the key is produced, cut at the tab in the second case,
// and an empty line still yields one empty string.
TEST(TableLine, KeyAndOneLinePerValueOfAnAttribute) {
    const struct {
        const char* line;
        const char* attribute;
        std::vector<std::string> out;
    } cases[] = {
        {"abc POS=n POS=v Freq=3", "POS", {"abc", "n POS=n POS=v Freq=3", "v POS=n POS=v Freq=3"}},
        {"abc\tPOS=n", "Freq", {"abc"}},
        {"abc", "POS", {"abc"}},
        {"", "POS", {""}},
    };
    for (const auto& c : cases) {
        // The vector starts with "kept" to show GetInfoEx appends to what is already there.
        std::vector<std::string> out = {"kept"};
        CTable::GetInfoEx(c.line, c.attribute, out);
        out.erase(out.begin());
        EXPECT_EQ(out, c.out) << c.line;
    }
}

TEST(TableLine, WidthStepKeepsTheTextWithinItsBuffer) {
    char target[6] = "xxxxx";
    // Text that fits is copied whole, and target itself is returned.
    EXPECT_EQ(half2FullEx("ab c", target, sizeof target), target);
    EXPECT_STREQ(target, "ab c");
    // Eight bytes into a six-byte buffer leave five bytes and the terminating NUL.
    EXPECT_STREQ(half2FullEx("abcdefgh", target, sizeof target), "abcde");
    EXPECT_STREQ(half2FullEx(nullptr, target, sizeof target), "");
}

TEST_F(TableIndexer, JsonUnitsFlattenTheirAttributes) {
    // A nested object is flattened to "Sem_Cat", an array is written as "[ 吃 买]", a number as its
    // text, and members are joined by two blanks.
    ASSERT_TRUE(BuildTables(dir,
                            R"({"Table":"J","Units":[
                                {"Unit":"苹果","Att":{"POS":"n","Sem":{"Cat":"fruit"},"Coll":["吃","买"],"Freq":3}},
                                {"Unit":"香蕉","Att":{"POS":"n"}}]})",
                            "src.json"));
    // J is listed because one of its units has "Coll"; the table K built below has none, so the
    // list is empty.
    EXPECT_EQ(g_vIdxTables, std::vector<std::string>{"J"});
    ASSERT_TRUE(LoadTables(dir));
    EXPECT_EQ(Items("J"), (ItemList{{"苹果", "POS=n  Sem_Cat=fruit  Coll=[ 吃 买]  Freq=3"}, {"香蕉", "POS=n"}}));
    CTableKV* index = nullptr;
    ASSERT_TRUE(TableClusterGetTable("J", index));
    // Each array element is indexed as a pair of its own; the pairs are turned into GBK, the
    // encoding the index holds.
    for (const char* pair : {"Coll=吃", "Coll=买", "Sem_Cat=fruit", "Freq=3"}) {
        std::vector<int> items;
        int count = 0;
        index->GetKV(Gbk(pair).c_str(), items, count);
        EXPECT_EQ(count, 1) << pair;
    }
    std::vector<int> items;
    int count = 0;
    index->GetKV("POS=n", items, count);
    EXPECT_EQ(count, 2);

    // Units given as an object of named members; no "Coll", so no name.
    ASSERT_TRUE(BuildTables(dir, R"({"Table":"K","Units":{"a":{"Unit":"梨","Att":{"POS":"n"}}}})", "k.json"));
    EXPECT_TRUE(g_vIdxTables.empty());
}

TEST_F(TableIndexer, BadJsonIsRefused) {
    testing::internal::CaptureStdout();
    // A parse error is printed starting with "Error before:[" and the build fails.
    EXPECT_FALSE(BuildTables(dir, R"({"Table":"J","Units":[{"Unit":}]})", "bad.json"));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Error before:[", 0), 0u) << printed;
    // A source without its name or units says what it lacks.
    for (const char* source : {R"({"Table":"J"})", R"({"Table":3,"Units":[]})"}) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(BuildTables(dir, source, "partial.json")) << source;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Error: the table source " + dir.file("partial.json") + " needs a \"Table\" name and \"Units\"\n");
    }
    // None of the failed sources writes any record.
    EXPECT_TRUE(qztest::ReadFile(dir.file("Ttable.idx")).empty());
}

// Comment lines are passed over and the first other line decides: '{' means JSON, while a "Table"
// header or a '.' line means text; an empty file is not JSON.
TEST_F(TableIndexer, SourceFormIsToldByTheFirstDecidingLine) {
    struct Case {
        const char* text;
        bool json;
    } cases[] = {
        {"// note\n{\"Table\": \"J\", \"Units\": []}\n", true},
        {"Table T\n{\"Table\": \"J\"}\n", false},
        {".T\n甲\n", false},
        {"", false},
    };
    // A local cluster is enough, since Idx_IsJSON only reads the given file.
    CTableCluster cluster;
    for (const Case& c : cases) {
        qztest::WriteFile(dir.file("s"), c.text);
        EXPECT_EQ(cluster.Idx_IsJSON(dir.file("s").c_str()), c.json) << c.text;
    }
}

// A line is read whole, however long: it is not cut into several items.
TEST_F(TableIndexer, LongLinesStayOneItem) {
    std::string longValue;
    // Pairs are added until the line passes 60000 bytes.
    for (int i = 0; longValue.size() < 60000; ++i) longValue += " K" + std::to_string(i) + "=v";
    ASSERT_TRUE(BuildTables(dir, ".T\n甲" + longValue + "\n乙 A=1\n"));
    ASSERT_TRUE(LoadTables(dir));
    ASSERT_EQ(Table("T")->items().size(), 2u);
    // The value is the line after the key with its leading blank dropped.
    EXPECT_EQ(Table("T")->items()[0].value, longValue.substr(1));
}

TEST_F(TableIndexer, PathsAreUsedAsGiven) {
    // A '^' in the source name causes no trouble, and the table name still comes from the header.
    ASSERT_TRUE(BuildTables(dir, ".T\n甲\n", "a^b.txt"));
    EXPECT_EQ(RecordNames(), (std::vector<std::string>{"T", "KV-T"}));
    CTableCluster cluster;
    // A source that cannot be opened fails either batch method.
    EXPECT_FALSE(cluster.Idx_Batch(dir.file("missing.txt").c_str()));
    EXPECT_FALSE(cluster.Idx_BatchJSON(dir.file("missing.json").c_str()));
}

// A pair that cannot be written fails the build of either source form, and
// the warning names the file and why.
TEST_F(TableIndexer, AnUnwritablePairIsReported) {
    qztest::WriteFile(dir.file("src.txt"), Gbk(".T\n甲\n"));
    qztest::WriteFile(dir.file("src.json"), R"({"Table":"J","Units":[{"Unit":"a","Att":{}}]})");
    for (const char* source : {"src.txt", "src.json"}) {
        TableClusterPrepare();
        // InitEx points the output at a folder that does not exist, so writing fails for each
        // source form and the warning gives the data file's path with the system error text.
        TableClusterInitEx(dir.file("no/such/Ttable.idx").c_str(), dir.file("no/such/Ttable.dat").c_str());
        testing::internal::CaptureStdout();
        EXPECT_FALSE(TableClusterIdx(dir.file(source).c_str())) << source;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Warning:No Write to file " + dir.file("no/such/Ttable.dat") + ": No such file or directory\n")
            << source;
    }
}

// The text indexer goes on with the next table after one it cannot write,
// and the build fails.
TEST_F(TableIndexer, ATableThatCannotBeWrittenFailsTheBuildButNotTheOthers) {
    const std::string longName(kTableNameLimit, 'N');
    testing::internal::CaptureStdout();
    // The overlong table is not written, but the indexer goes on to T, whose records are still
    // written; the warning names the index file.
    EXPECT_FALSE(BuildTables(dir, "." + longName + "\n甲\n.T\n乙\n"));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Warning:No Write to file " + dir.file("Ttable.idx") + ": a table name longer than 1020 bytes\n");
    EXPECT_EQ(RecordNames(), (std::vector<std::string>{"T", "KV-T"}));
}

}  // namespace
}  // namespace zel
