#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/match/condition_units.h"
#include "zel/rules/match/unit_conditions.h"

namespace zel {
namespace {

using qztest::Gbk;

// "ABCDEFGHIJ" with word units of several tags, one holding "*" under POS,
// one with two tags and one with a value the index splits differently from
// the unit's own table.
class ConditionUnits : public ::testing::Test {
protected:
    void SetUp() override { Build("ABCDEFGHIJ"); }
    // A sentence of ten characters (another text than the lattice holds, or
    // the lattice keeps what it built) and the units.
    void Build(const char* text) {
        ASSERT_TRUE(lattice.LatticeBuild(text));
        const struct {
            int end;
            const char* attributes;
        } units[] = {{1, "POS=n"}, {3, "POS=nr"}, {4, "POS=v"}, {5, "POS=n POS=ns"}, {7, "POS=*"}, {9, "POS=ns"}};
        for (const auto& unit : units) Add(unit.end, unit.attributes);
    }
    void Add(int end, const char* attributes) {
        std::string id;
        ASSERT_TRUE(lattice.AddNewUnit(end, Gbk("字词").c_str(), kUnitWord, id, -1, false, attributes));
    }
    // The units whose identifier texts the lattice's own search lists, of
    // those within the range: it tests a part the index cannot answer on
    // every unit.
    std::vector<CUnit*> Searched(int from, int to, const std::string& condition) {
        int n = 0;
        std::vector<std::string> ids;
        std::vector<CUnit*> within;
        lattice.GetUnitByKV(from, to, condition.c_str(), ids, n);
        ids.resize(static_cast<size_t>(n));
        for (CUnit* unit : Named(ids))
            if (unit->InColumns(from, to)) within.push_back(unit);
        return within;
    }
    std::vector<CUnit*> Named(const std::vector<std::string>& ids) {
        std::vector<CUnit*> units;
        for (const std::string& id : ids) units.push_back(lattice.GetLatticeUnit(id.c_str()));
        return units;
    }
    std::vector<CUnit*> Compiled(int from, int to, const std::string& condition) {
        std::vector<CUnit*> units{nullptr};
        PartedCondition(condition).Units(lattice, from, to, units);
        return units;
    }
    bool FromIndex(const std::string& condition) {
        std::vector<CUnit*> units;
        return ConditionTest(condition).IndexedUnits(lattice, units);
    }

    CLattice lattice;
};

const char* const kConditions[] = {
    "POS=n|POS=nr|POS=ns",   // alternatives: the union, in column order, each unit once
    "POS=nz|POS=nr",         // an item no unit holds but the one holding "*"
    "POS=qq",                // a single item filed for no unit: only the "*" unit
    "POS=n POS=ns",          // parts in turn: (5,2) twice
    "POS=n|POS=ns POS=v",    // alternatives and a single item
    "POS=n&POS=ns",          // every item: the rarest's units tested
    "POS=n|Word=x",          // a built-in key among the alternatives
    "POS!=n|POS=v",          // a negated item
    "|POS=v||",              // empty items
    "POS=*",                 // any value
    "",
};

TEST_F(ConditionUnits, ListsWhatTheLatticeSearchLists) {
    for (const char* condition : kConditions) {
        for (auto range : {std::pair{0, 9}, std::pair{2, 6}}) {
            SCOPED_TRACE(std::string(condition) + " in " + std::to_string(range.first) + ".." +
                         std::to_string(range.second));
            EXPECT_EQ(Compiled(range.first, range.second, condition), Searched(range.first, range.second, condition));
        }
    }
    EXPECT_EQ(Compiled(0, 9, "POS=nz|POS=nr"), Named({"(3,2)", "(7,2)"}));
    EXPECT_EQ(Compiled(0, 9, "POS=n POS=ns"), Named({"(1,2)", "(5,2)", "(5,2)", "(9,2)"}));
}

// A network run limited to some columns (its From and To) gets entry units
// within them alone, whichever way the index answers the condition: here
// columns 2..8, which leave out (1,2) (columns 0..1) and (9,2) (8..9).
TEST_F(ConditionUnits, KeepsToTheColumnsAskedForOnEveryPath) {
    const struct {
        const char* condition;
        std::vector<std::string> all;
        std::vector<std::string> within;  // of columns 2..8
    } cases[] = {
        // The units the index files under the item.
        {"POS=n", {"(1,2)", "(5,2)"}, {"(5,2)"}},
        // Those filed under the rarest indexed item, tested.
        {"POS=n&POS!=v", {"(1,2)", "(5,2)"}, {"(5,2)"}},
        // The index's units of each alternative.
        {"POS=n|POS=nr|POS=ns", {"(1,2)", "(3,2)", "(5,2)", "(7,2)", "(9,2)"}, {"(3,2)", "(5,2)", "(7,2)"}},
        // Every unit, tested.
        {"POS=ns|Word=x", {"(5,2)", "(7,2)", "(9,2)"}, {"(5,2)", "(7,2)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(Named(c.all), Compiled(0, 9, c.condition));
        EXPECT_EQ(Named(c.within), Compiled(2, 8, c.condition));
    }
}

TEST_F(ConditionUnits, AlternativesOfStoredAttributesComeFromTheIndex) {
    EXPECT_TRUE(FromIndex("POS=n|POS=nr|POS=ns"));
    EXPECT_TRUE(FromIndex("POS=qq"));
    EXPECT_FALSE(FromIndex("POS=n|Word=x"));
    EXPECT_FALSE(FromIndex("POS=n&POS=ns"));
    std::vector<CUnit*> units;
    ASSERT_TRUE(ConditionTest("POS=ns|POS=nr|POS=n").IndexedUnits(lattice, units));
    std::vector<std::string> ids;
    for (const CUnit* unit : units) ids.push_back(unit->Unit);
    // (7,2) holds "*", which any value of its key satisfies.
    EXPECT_EQ(ids, (std::vector<std::string>{"(1,2)", "(3,2)", "(5,2)", "(7,2)", "(9,2)"}));
}

// An entry of a value no unit holds is told by the index alone; a unit
// holding "*" under the key, or a condition the index cannot answer, keeps
// it from being told so.
TEST_F(ConditionUnits, TheIndexTellsWhenNoUnitCanHoldACondition) {
    const struct {
        const char* condition;
        bool none;
    } cases[] = {
        {"Sem=x", true},          // a key no unit holds
        {"Sem=x|Sem=y", true},    // nor any alternative
        {"POS=qq", false},        // the "*" unit holds any value of POS
        {"POS=n", false},         // units hold it
        {"Sem=x|Word=x", false},  // a built-in key the index does not file
        {"Sem=x&Sem=y", false},   // every item: not what the index answers
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(ConditionTest(c.condition).NoneIndexed(lattice), c.none);
        if (c.none) {
            EXPECT_EQ(Compiled(0, 9, c.condition), Searched(0, 9, c.condition));
        }
    }
}

// Once a unit holds a value its own table and the index split differently,
// or a unit's identifier text changes, the index no longer names every unit
// of a stored attribute: every unit is tested again, and the answers stay.
TEST_F(ConditionUnits, AnIndexThatMayMissAttributesIsNotTrusted) {
    const struct {
        const char* key;
        const char* value;
        const char* condition;
    } cases[] = {
        {"Sem", "\"a;b\"", "Sem=a;b|POS=v"},
        {"Unit", "(8,8)", "POS=n|POS=v"},
    };
    const char* const sentences[] = {"KLMNOPQRST", "ABCDEFGHIJ"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        Build(sentences[&c - cases]);
        EXPECT_TRUE(FromIndex(c.condition));
        lattice.GetLatticeUnit("(1,2)")->Insert2UnitKV(c.key, c.value);
        EXPECT_FALSE(FromIndex(c.condition));
        EXPECT_EQ(Compiled(0, 9, c.condition), Searched(0, 9, c.condition));
    }
    // A new sentence starts with an index that names every unit again.
    Build("KLMNOPQRST");
    EXPECT_TRUE(FromIndex("POS=n|POS=v"));
    lattice.GetLatticeUnit("(1,2)")->Insert2UnitKV("Sem", "\"a;b\"");
    EXPECT_EQ(Compiled(0, 9, "Sem=a;b|POS=v"), Named({"(1,2)", "(4,2)", "(7,2)"}));
}

}  // namespace
}  // namespace zel
