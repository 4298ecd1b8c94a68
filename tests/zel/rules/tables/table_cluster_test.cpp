// The table cluster: tables found by name, exact lookups with "#Global", the
// unit forms, the name hash, dumps, and nothing left after the cluster goes.
#include <gtest/gtest.h>

#include "table_support.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/format/run_switches.h"

namespace zel {
namespace {

using qztest::Gbk;

// Each test starts from tables built in a temporary folder from one text source and loaded, and
// TearDown ends the cluster, so no test sees tables left by another.
class TableCluster : public ::testing::Test {
protected:
    void SetUp() override {
        // Every line beginning with '.' opens a table, giving four in all; "#Global" holds
        // attributes that exact lookups in T1 append, and the condition key "POS=v" becomes an
        // item-KV entry instead of an ordinary match.
        ASSERT_TRUE(BuildTables(dir, ".T1\n"
                                     "中国 POS=n Freq=3\n"
                                     "abc POS=x\n"
                                     "#Global Dom=geo\n"
                                     "POS=v Role=pred\n"
                                     ".Place\n"
                                     "北京 Type=city\n"
                                     "大学\n"
                                     ".N_北京\n"
                                     "x\n"
                                     ".N_首都\n"
                                     "y\n"));
        ASSERT_TRUE(LoadTables(dir));
    }
    void TearDown() override { TableClusterExit(); }

    // The output is seeded with "stale" so that the misses expected elsewhere show the lookup
    // clears it; the integer out-parameter is not checked here.
    std::string Equal(const std::string& utf8Word, const char* table, bool expectFound = true) {
        std::string out = "stale";
        int unused = 0;
        EXPECT_EQ(TableClusterIsStrEqual(Gbk(utf8Word).c_str(), table, out, unused), expectFound) << utf8Word;
        return qztest::Utf8(out);
    }

    qztest::TempDir dir;
};

TEST_F(TableCluster, FindsEveryTableByName) {
    std::vector<std::string> names;
    // Names come back in source order and as GBK bytes, so the two "N_" names are compared through
    // Gbk.
    ASSERT_TRUE(TableClusterGetTables(names));
    EXPECT_EQ(names, (std::vector<std::string>{"T1", "Place", Gbk("N_北京"), Gbk("N_首都")}));
    for (const std::string& name : names) {
        ASSERT_NE(Table(name.c_str()), nullptr) << name;
        EXPECT_EQ(Table(name.c_str())->GetKeyword(), name);
    }
    CTableKV* index = nullptr;
    EXPECT_TRUE(TableClusterGetTable("Place", index));
    EXPECT_EQ(Table("Nowhere"), nullptr);
    std::string keys;
    // The string form lists every key with a '|' after each one, the last included.
    ASSERT_TRUE(g_pTableCluster->GetTable("Place", keys));
    EXPECT_EQ(qztest::Utf8(keys), "北京|大学|");
    // The output is seeded again so the string form of TableClusterGetTable is shown to replace
    // it; on a miss it is left empty.
    keys = "stale";
    ASSERT_TRUE(TableClusterGetTable("Place", keys));
    EXPECT_EQ(qztest::Utf8(keys), "北京|大学|");
    EXPECT_FALSE(TableClusterGetTable("Nowhere", keys));
    EXPECT_EQ(keys, "");
}

TEST_F(TableCluster, FilesATableUnderAName) {
    auto table = std::make_unique<CTable>();
    bool hasColl = false;
    ASSERT_TRUE(table->SetTableEx("Extra", {"abc POS=x"}, false, hasColl));
    CTable* filed = table.get();
    // The cluster takes ownership through the unique_ptr, so the raw pointer saved beforehand is
    // the only way left to recognise the object.
    g_pTableCluster->UpdateTableCluster("Extra", std::move(table));
    EXPECT_EQ(Table("Extra"), filed);
    std::vector<std::string> names;
    ASSERT_TRUE(TableClusterGetTables(names));
    // A name not yet filed is appended after the four from the source.
    EXPECT_EQ(names.back(), "Extra");

    // A second object under a name takes it over; the first stays listed.
    auto other = std::make_unique<CTable>();
    ASSERT_TRUE(other->SetTableEx("Place", {"xyz"}, false, hasColl));
    CTable* replacing = other.get();
    g_pTableCluster->UpdateTableCluster("Place", std::move(other));
    EXPECT_EQ(Table("Place"), replacing);
    // A null name or a null table is taken without failing, and neither puts anything under
    // "Empty".
    g_pTableCluster->UpdateTableCluster(nullptr, std::make_unique<CTable>());
    g_pTableCluster->UpdateTableCluster("Empty", nullptr);
    EXPECT_EQ(Table("Empty"), nullptr);
}

TEST_F(TableCluster, ExactLookupsAddTheGlobalAttributes) {
    // The global attributes come after the item's own value, with one blank between them.
    EXPECT_EQ(Equal("中国", "T1"), "POS=n Freq=3 Dom=geo");
    EXPECT_EQ(Equal("abc", "T1"), "POS=x Dom=geo");
    // Not an item in its own right, but the key of an item-KV entry.
    EXPECT_EQ(Equal("POS=v", "T1"), "Role=pred Dom=geo");
    // "x" is an item of N_北京, not of T1, so the lookup fails and the output is cleared.
    EXPECT_EQ(Equal("x", "T1", false), "");
    // Place has no "#Global" item and 大学 has no value, so the lookup succeeds with an empty
    // result.
    EXPECT_EQ(Equal("大学", "Place"), "");
    EXPECT_EQ(Equal("北京", "Nowhere", false), "");
}

// The result joins three parts in this order: the item value of the head word 中国, the value of the
// item-KV entry whose condition POS=v the unit's own attributes satisfy, and the global
// attributes.
TEST_F(TableCluster, UnitLookupsGatherWordHeadWordAndSatisfiedConditions) {
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild(Gbk("在中国北京").c_str()));
    std::string id;
    ASSERT_TRUE(lattice.AddNewUnit(2, Gbk("在中国").c_str(), kUnitWord, id, -1, false, "POS=v"));
    CUnit* unit = lattice.GetLatticeUnit(id.c_str());
    ASSERT_NE(unit, nullptr);
    unit->SetHeadWord(Gbk("中国").c_str(), 0);
    std::string out;
    int unused = 0;
    ASSERT_TRUE(TableClusterIsStrEqualEx(unit, "T1", out, unused));
    EXPECT_EQ(qztest::Utf8(out), "POS=n Freq=3 Role=pred Dom=geo");
    std::string attributes = Gbk("POS=ns Syn=首都");
    ASSERT_TRUE(lattice.AddNewUnit(4, Gbk("北京").c_str(), kUnitWord, id, -1, false, attributes.c_str()));
    unit = lattice.GetLatticeUnit(id.c_str());
    // 北京 is not in T1 and POS=ns does not meet the POS=v condition, so the lookup fails and the
    // output is emptied.
    EXPECT_FALSE(TableClusterIsStrEqualEx(unit, "T1", out, unused));
    EXPECT_EQ(out, "");

    // The table of a unit: prefix_word, else prefix_ and a "Syn" value.
    EXPECT_TRUE(GetTable(lattice, "N", unit, out));
    EXPECT_EQ(qztest::Utf8(out), "N_北京");
    unit->SetWord(Gbk("京").c_str());
    // With the word changed to 京 there is no table N_京, so the name is built from the Syn value 首都
    // instead.
    EXPECT_TRUE(GetTable(lattice, "N", unit, out));
    EXPECT_EQ(qztest::Utf8(out), "N_首都");
    // No M_ table exists and the call fails, but the output still holds the name it tried.
    EXPECT_FALSE(GetTable(lattice, "M", unit, out));
    EXPECT_EQ(qztest::Utf8(out), "M_首都");
}

// The character sets tell where a table word may begin.
TEST_F(TableCluster, CharacterSetsRuleOutImpossibleStarts) {
    // Place holds 北京 and 大学: a text starting with 学 is refused, 北海 is refused although 北 alone
    // passes, and 在北京 passes.
    struct Case {
        const char* text;
        bool possible;
    } cases[] = {
        {"北京", true}, {"北", true}, {"北海", false}, {"大学", true}, {"学", false}, {"在北京", true},
    };
    for (const Case& c : cases) {
        std::string text = Gbk(c.text);
        EXPECT_EQ(TableCheckIsPossible(text.c_str(), static_cast<int>(text.size()), "Place"), c.possible) << c.text;
    }
    // A zero length is refused even when the bytes would pass.
    EXPECT_FALSE(TableCheckIsPossible(Gbk("北京").c_str(), 0, "Place"));
}

// After the cluster ends, the global pointer is null and every entry point below reports failure
// instead of answering from tables that are gone.
TEST_F(TableCluster, NothingAnswersAfterTheClusterIsGone) {
    ASSERT_TRUE(TableClusterExit());
    EXPECT_EQ(g_pTableCluster, nullptr);
    Equal("中国", "T1", false);
    std::vector<std::string> names;
    EXPECT_FALSE(TableClusterGetTables(names));
    EXPECT_EQ(Table("T1"), nullptr);
    EXPECT_FALSE(LookupTable("T1"));
    std::string key, value;
    EXPECT_FALSE(TableClusterMaxSeg(Gbk("北京").c_str(), "Place", key, value));
    EXPECT_FALSE(TableClusterIdx(dir.file("src.txt").c_str()));
    EXPECT_FALSE(TableClusterDump2File("dump.txt"));
    // Initialising also fails without a cluster; elsewhere TableClusterPrepare is always called
    // before Init or InitEx.
    EXPECT_FALSE(TableClusterInit(dir.file("Ttable.idx").c_str(), dir.file("Ttable.dat").c_str()));
}

// With one bucket every key shares a single chain behind a "HEAD_NODE" sentinel, and keys are
// linked in sorted order whatever order they arrive in; Update_Table returns 0 for a new key, 1
// when it replaces the value of an existing key, and -1 with a printed warning once the table has
// been freed.
TEST(HashTable, KeysOfOneBucketAreKeptInOrderAndReplaced) {
    _Hash_Table table;
    New_Table(table, 1);
    int a = 1, b = 2, c = 3;
    EXPECT_EQ(Update_Table(table, "b", &b), 0);
    EXPECT_EQ(Update_Table(table, "a", &a), 0);
    EXPECT_EQ(Update_Table(table, "c", &a), 0);
    EXPECT_EQ(Update_Table(table, "c", &c), 1);
    std::string chain;
    for (const _HashNode* node = &table.heads[0]; node; node = node->next.get()) chain += node->key + " ";
    EXPECT_EQ(chain, "HEAD_NODE a b c ");
    void* value = nullptr;
    ASSERT_TRUE(Lookup_Table(table, "c", value));
    EXPECT_EQ(value, &c);
    EXPECT_FALSE(Lookup_Table(table, "bb", value));
    Free_Table(table);
    EXPECT_FALSE(Lookup_Table(table, "a", value));
    testing::internal::CaptureStdout();
    EXPECT_EQ(Update_Table(table, "a", &a), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: invalid hash address.\na ignored\n");
}

TEST_F(TableCluster, DumpReadsBackAsASource) {
    // The dump goes to the "table" folder under g_szNetPath, so the global is pointed at the
    // temporary folder, the folder is created, and the old value is put back before any assertion
    // can stop the test.
    std::string saved = g_szNetPath;
    g_szNetPath = dir.path();
    ASSERT_EQ(std::system(("mkdir -p " + dir.file("table")).c_str()), 0);
    ASSERT_TRUE(TableClusterDump2File("dump.txt"));
    g_szNetPath = saved;
    std::string dump = qztest::ReadFile(dir.file("table/dump.txt"));
    // A table is dumped as its '.' header followed by bracket lines around its items, and an item
    // with no value keeps the blank after its key.
    EXPECT_NE(qztest::Utf8(dump).find(".Place\n(\n[\n北京 Type=city\n大学 \n]\n)\n"), std::string::npos);

    qztest::TempDir again;
    qztest::WriteFile(again.file("dump.txt"), dump);
    // Reindexing follows the usual order: end the cluster, Prepare, InitEx with the pair to write,
    // then Idx on the source; the cluster is ended once more so LoadTables starts clean.
    TableClusterExit();
    std::string idx, dat;
    TableFilePaths(again.path(), "T", idx, dat);
    TableClusterPrepare();
    TableClusterInitEx(idx.c_str(), dat.c_str());
    ASSERT_TRUE(TableClusterIdx(again.file("dump.txt").c_str()));
    TableClusterExit();
    ASSERT_TRUE(LoadTables(again));
    EXPECT_EQ(qztest::Utf8(Equal("中国", "T1")), "POS=n Freq=3 Dom=geo");
    EXPECT_EQ(Table("Place")->items().size(), 2u);
}

}  // namespace
}  // namespace zel
