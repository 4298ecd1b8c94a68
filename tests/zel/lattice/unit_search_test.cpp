/*
 * Tests searching a built lattice for units by condition texts. It covers CheckUnitByKV returning
 * ids or unit pointers, GetUnitByKV over space-separated parts, and collecting attributes from
 * units and key-value tables in GBK and UTF-8. It also covers resolving node references with
 * GetNodeNo against a set match path and decoding CMatchNodeEx records. Every test starts from the
 * fixture's five nouns, two of which carry Word=x.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "zel/lattice/lattice.h"

namespace zel {
namespace {

using Collected = std::map<std::string, std::vector<std::string>>;

// Ten columns; nouns at (1,2) (3,2) (5,2) (7,2) (9,2), the word x at (3,2)
// and (7,2).
class UnitSearch : public ::testing::Test {
protected:
    // Each noun spans two columns and ends at an odd column, so its id is (end,2). Ids are pushed
    // into nouns in column order.
    void SetUp() override {
        ASSERT_TRUE(lattice.LatticeBuild("ABCDEFGHIJ"));
        std::string id;
        for (int end : {1, 3, 5, 7, 9}) {
            lattice.AddNewUnit(end, "\xA3\xD8\xA3\xD8", kUnitWord, id, -1, false, "POS=n");
            nouns.push_back(id);
        }
        lattice.GetLatticeUnit("(3,2)")->Insert2UnitKV("Word", "x");
        lattice.GetLatticeUnit("(7,2)")->Insert2UnitKV("Word", "x");
    }
    // Only the first n ids are the answer. ids starts with a stale entry so the tests show that
    // results are written from the front.
    std::vector<std::string> Ids(int n) const { return {ids.begin(), ids.begin() + n}; }

    CLattice lattice;
    std::vector<std::string> nouns, ids{"stale"};
};

TEST_F(UnitSearch, IndexAnswersConditions) {
    int n = -1;
    // The index gives no answer to a '|' condition: 0 is returned even though nouns exist, and n
    // is left at -1.
    EXPECT_EQ(lattice.CheckUnitByKV(0, 9, "POS=n|POS=v", ids, n), 0);
    EXPECT_EQ(lattice.CheckUnitByKV(0, 9, "|", ids, n), 0);
    EXPECT_EQ(n, -1);
    // One key answers with 1; the '&' of two keys below answers with 2.
    EXPECT_EQ(lattice.CheckUnitByKV(0, 9, "POS=n", ids, n), 1);
    EXPECT_EQ(Ids(n), nouns);
    // Columns 2 to 7 keep only the units lying inside them. (3,2) from 2, (5,2) from 4 and (7,2)
    // from 6 pass, while (1,2), which starts at 0, and (9,2), which ends at 9, fall outside.
    EXPECT_EQ(lattice.CheckUnitByKV(2, 7, "POS=n", ids, n), 1);
    EXPECT_EQ(Ids(n), (std::vector<std::string>{"(3,2)", "(5,2)", "(7,2)"}));
    EXPECT_EQ(lattice.CheckUnitByKV(0, 9, "POS=n&Word=x", ids, n), 2);
    EXPECT_EQ(Ids(n), (std::vector<std::string>{"(3,2)", "(7,2)"}));
    EXPECT_EQ(lattice.CheckUnitByKV(0, 9, "POS=v", ids, n), 0);
}

// Asked for units, the index gives the same answer and the units its
// identifier texts name.
TEST_F(UnitSearch, IndexAnswersWithUnits) {
    const struct {
        int from, to;
        const char* condition;
    } cases[] = {{0, 9, "POS=n"}, {2, 7, "POS=n"}, {0, 9, "POS=n&Word=x"}, {0, 9, "POS=n|POS=v"}, {0, 9, "POS=v"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        int n = 0;
        // The id form is the reference. When it returns 0, named stays empty, so the pointer form
        // must also clear its initial nullptr.
        const int proof = lattice.CheckUnitByKV(c.from, c.to, c.condition, ids, n);
        std::vector<CUnit*> named;
        for (int k = 0; proof != 0 && k < n; ++k)
            named.push_back(lattice.GetLatticeUnit(ids[static_cast<size_t>(k)].c_str()));
        std::vector<CUnit*> units{nullptr};
        EXPECT_EQ(lattice.CheckUnitByKV(c.from, c.to, c.condition, units), proof);
        EXPECT_EQ(units, named);
    }
}

TEST_F(UnitSearch, PartsAreSearchedInTurn) {
    int n = 0;
    // The two parts are searched one after the other and their results concatenated, so each noun
    // in the range appears twice.
    lattice.GetUnitByKV(2, 5, "POS=n POS=n", ids, n);
    EXPECT_EQ(Ids(n), (std::vector<std::string>{"(3,2)", "(5,2)", "(3,2)", "(5,2)"}));
    lattice.GetUnitByKV(0, 9, "POS=n&Word=x", ids, n);
    EXPECT_EQ(Ids(n), (std::vector<std::string>{"(3,2)", "(7,2)"}));
    // No index key answers a '|' part: every unit is tested, whatever the range.
    lattice.GetUnitByKV(0, 1, "Word=x|Tag=none", ids, n);
    EXPECT_EQ(Ids(n), (std::vector<std::string>{"(3,2)", "(7,2)"}));
    // An empty condition finds nothing.
    lattice.GetUnitByKV(0, 9, "", ids, n);
    EXPECT_EQ(n, 0);
}

TEST_F(UnitSearch, CollectedAttributes) {
    CUnit& unit = *lattice.GetLatticeUnit("(3,2)");
    // out starts with a stale key to show that CollectKVInfoEx clears the map before filling it.
    Collected out{{"stale", {}}};
    unit.CollectKVInfoEx(out);
    EXPECT_EQ(out["Word"], std::vector<std::string>{"x"});  // the table's Word replaces the field
    EXPECT_EQ(out["POS"], std::vector<std::string>{"n"});
    EXPECT_EQ(out["From"], std::vector<std::string>{"2"});
    EXPECT_EQ(out["UnitNo"], std::vector<std::string>{"(3,2)"});
    EXPECT_EQ(out.count("stale"), 0u);
    EXPECT_EQ(out.count("ChunkID"), 0u);

    // The first unit of column 4 yields no names beyond these three built-in ones.
    lattice.columns[4].units[0].CollectKVInfoEx(out);
    for (const auto& entry : out) EXPECT_TRUE(entry.first == "HeadWord" || entry.first == "Word" || entry.first == "UnitNo");

    CKVTable table;
    // A value text with a space is split into two values.
    table.Insert2KV("A", "x y");
    table.Insert2KV("B", "z");
    table.CollectKVInfoEx(out);
    EXPECT_EQ(out, (Collected{{"A", {"x", "y"}}, {"B", {"z"}}}));
}

TEST_F(UnitSearch, CollectedAttributesInUtf8) {
    CUnit& unit = *lattice.GetLatticeUnit("(1,2)");
    unit.Insert2UnitKV("\xB4\xCA", "\xB1\xB1\xBE\xA9");  // 词=北京 in GBK
    Collected out{{"stale", {}}};
    unit.CollectKVInfoExU8(out);
    EXPECT_EQ(out["词"], std::vector<std::string>{"北京"});
    EXPECT_EQ(out["Word"], std::vector<std::string>{"ＸＸ"});
    EXPECT_EQ(out["POS"], std::vector<std::string>{"n"});
    EXPECT_EQ(out.count("stale"), 0u);
    // A built-in name whose only value is empty gets no entry.
    Collected gbk;
    unit.CollectKVInfoEx(gbk);
    // A built-in name appears in the UTF-8 map exactly when at least one of its GBK values is
    // non-empty.
    for (const auto& [name, values] : gbk) {
        if (name == "\xB4\xCA") continue;  // its UTF-8 name is checked above
        const bool allEmpty = std::all_of(values.begin(), values.end(), [](const std::string& v) { return v.empty(); });
        EXPECT_EQ(out.count(name) == 0, allEmpty) << name;
    }

    // The lattice's table: grid values only, not its index entries.
    CKVTable table;
    table.Insert2KV("\xB4\xCA", "x");
    table.Insert2KV("POS=n", "(1,2)");
    table.CollectKVInfoExU8(out);
    EXPECT_EQ(out, (Collected{{"词", {"x"}}}));
}

TEST_F(UnitSearch, NodeRangesAndRecords) {
    // Three path entries. The cases map references to column ranges: "99" gives 0 to 2, and "$8"
    // is refused. from and to start at -5 so a successful call must write them.
    lattice.matchPath = {{"c", 5, 1, 4}, {"b", 3, 1, 3}, {"a", 1, 1, 1}};
    lattice.pathLength = 3;
    struct Case {
        const char* reference;
        bool ok;
        int from, to;
    } cases[] = {{"-1", true, 2, 2}, {"1", true, 1, 1}, {"99", true, 0, 2}, {"$3", true, 1, 2}, {"$8", false, 0, 0}};
    for (const Case& c : cases) {
        int from = -5, to = -5;
        EXPECT_EQ(lattice.GetNodeNo(c.reference, from, to), c.ok) << c.reference;
        if (c.ok) {
            EXPECT_EQ(from, c.from) << c.reference;
            EXPECT_EQ(to, c.to) << c.reference;
        }
    }

    const char record[] = "\x04\0\0\0\x07\0\0\0\xFE\xFF\xFF\xFF" "abc";
    CMatchNodeEx node;
    // Fifteen bytes hold the three integers and a three-byte tag.
    ASSERT_TRUE(node.Decode(record, 15));
    EXPECT_EQ(node.node, 4);
    EXPECT_EQ(node.column, 7);
    EXPECT_EQ(node.index, -2);
    EXPECT_EQ(node.tag, "abc");
    // Five bytes are too few for the integers. Decode still returns true, but node is reset to -1
    // and the tag to empty.
    ASSERT_TRUE(node.Decode(record, 5));
    EXPECT_EQ(node.node, -1);
    EXPECT_EQ(node.tag, "");
    // Twelve integer bytes followed by 600 tag bytes, which Decode cuts to 511.
    std::string longRecord(std::string(record, 12) + std::string(600, 't'));
    ASSERT_TRUE(node.Decode(longRecord.data(), static_cast<int>(longRecord.size())));
    EXPECT_EQ(node.tag.size(), 511u);
}

}  // namespace
}  // namespace zel
