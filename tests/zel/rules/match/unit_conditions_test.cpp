/*
 * Checks how condition texts are judged against one unit, 北京 in 我爱北京。. The cases cover built-in
 * keys, items joined by & and |, negation, and values held in the unit's own table or in the
 * lattice's unit index. They also cover relation keys naming nearby units, chunk, tree and context
 * links, and the limits of a collocation. Most cases are judged three ways: by CheckAtt on the
 * text, by a compiled ConditionTest, and by one compiled with SkipUnindexed against the lattice's
 * index, and all three must agree. Helpers that resolve unit names, list related units and
 * substitute UThis are checked alongside.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "zel/lattice/kv_table.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/match/relation_units.h"
#include "zel/rules/match/unit_conditions.h"
#include "zel/rules/net/rule_net.h"

namespace zel {
namespace {

using qztest::Gbk;

// "我爱北京。" with the word unit 北京 (columns 2..3, POS=ns) at (3,2).
class UnitConditions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lattice.LatticeBuild(Gbk("我爱北京。").c_str()));
        std::string id;
        // Ids read (to,length): the two-character word ending at column 3 is (3,2), and its From
        // is 3 - 2 + 1 = 2.
        ASSERT_TRUE(lattice.AddNewUnit(3, Gbk("北京").c_str(), kUnitWord, id, -1, false, "POS=ns"));
        ASSERT_EQ(id, "(3,2)");
        beijing = lattice.GetLatticeUnit("(3,2)");
        ASSERT_NE(beijing, nullptr);
        ASSERT_EQ(beijing->From, 2);
    }

    CLattice lattice;
    CUnit* beijing = nullptr;
};

TEST_F(UnitConditions, UnitsNamedByNetworkParameters) {
    CRuleNet net;
    // Head names an existing unit, Far names a unit absent from the lattice, and Word holds a
    // value that is no unit id at all.
    ASSERT_TRUE(net.SetRuleParam(&lattice, "Head=(3,2) Far=(9,9) Word=abc"));
    CUnit* first = lattice.GetLatticeUnit("(0,1)");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetParamUnit(*first, net, "Head"), beijing);
    EXPECT_EQ(GetParamUnit(*first, net, "Far"), nullptr);
    EXPECT_EQ(GetParamUnit(*first, net, "Word"), nullptr);
    EXPECT_EQ(GetParamUnit(*first, net, "None"), nullptr);
    EXPECT_EQ(GetParamUnit(*first, net, nullptr), nullptr);
    // A unit made outside the lattice resolves nothing, even for Head.
    CUnit loose;
    EXPECT_EQ(GetParamUnit(loose, net, "Head"), nullptr);
}

TEST_F(UnitConditions, BuiltInKeysAndJoinedItems) {
    struct Case {
        std::string condition;
        bool holds;
    } cases[] = {
        {"POS=ns", true},
        {"POS=v|POS=ns", true},
        {"From=2", true},
        {"Len=2", true},
        {"Type=HZ", true},
        {"ULeft=(1,1)", true},
        {"URight=(4,1)", true},
        {"ClausePos=End", true},
        {Gbk("北京"), true},
        {Gbk("Prefix=北"), true},
        {Gbk("Suffix=京"), true},
        {"POS!=v", true},
        {"From=(2,1)", true},  // the character unit 北 starts where 北京 does
        {"To=(3,1)", true},
        {"Word=UThis", true},
        {"Unit=(3,2)", true},
        {"ULefts=(0,1)", true},
        {"URights=(4,1)", true},
        {"ClauseID=0", true},
        {"Len=2&From=2&", true},
        {"POS!=ns", false},
        {"POS=v&POS=ns", false},
        {"ChunkPos=In", false},  // no chunk
        {"ClausePos=Beg", false},
        {Gbk("Suffix=北"), false},
        {"From=3", false},
        {"ULeft=(0,1)", false},
        {"URight=(3,1)", false},
        {"Len=", false},
        {"=ns", false},
        {"ns", false},  // a bare ASCII item is a Tag
        {"POS=v|", false},
        {"|POS=ns", true},
        {"POS=ns&", true},
        {"", false},
    };
    // A bare non-ASCII item is compared with the word, but a bare ASCII item is taken as a tag. An
    // empty item closing an & chain is passed over, while an empty alternative never holds, so
    // POS=v| fails and |POS=ns holds. From=(2,1) and To=(3,1) compare against the positions of
    // those units.
    for (const Case& c : cases) {
        EXPECT_EQ(CheckAtt(*beijing, c.condition.c_str()), c.holds) << c.condition;
        // Compiled once, a condition answers as its text does, also when
        // it leaves out the index entries the lattice lacks.
        EXPECT_EQ(ConditionTest(c.condition).Holds(*beijing), c.holds) << c.condition;
        ConditionTest skipping(c.condition);
        skipping.SkipUnindexed(*lattice.keyValues);
        EXPECT_EQ(skipping.Holds(*beijing), c.holds) << c.condition;
    }
}

// Values only the unit's own table holds (a stored "*" holds any value of
// its key) and entries only the lattice's unit index holds answer alike
// through the text, the compiled test and the test that skips index
// entries the lattice lacks.
TEST_F(UnitConditions, OwnValuesAndIndexEntriesWithOrWithoutTheIndex) {
    ASSERT_NE(beijing->attributes, nullptr);
    // The stored "*" is what lets Role=agent hold.
    beijing->attributes->Insert2KV("Role", "*");
    beijing->attributes->Insert2KV("Sense", "city");
    // Kind lives only in the lattice's index under this unit's id, not in the unit's own table.
    lattice.keyValues->InsertKV2Unit("Kind", "place", beijing->Unit.c_str());
    struct Case {
        const char* condition;
        bool holds;
    } cases[] = {
        {"Role=agent", true}, {"Sense=city", true}, {"Sense=river", false}, {"Kind=place", true},
        {"Kind=river", false}, {"Size=big", false},  {"Sense=city&Kind=place", true},
        // Alternatives of stored attributes, held by a later item's own
        // value, a stored "*", or an index entry alone.
        {"Sense=river|Sense=city", true}, {"Size=big|Role=agent", true}, {"Sense=river|Kind=place", true},
        {"Sense=river|Kind=river|Size=big", false}, {"POS=v|POS=ns", true}, {"POS=v|Sense=lake", false},
    };
    // One set of kept own values serves every case in turn and two units
    // in turn, as the tests of a search step share it.
    ConditionTest::OwnValues own;
    // (1,1) is 爱, which has none of the Role, Sense or Kind values set above.
    CUnit* other = lattice.GetLatticeUnit("(1,1)");
    ASSERT_NE(other, nullptr);
    for (const Case& c : cases) {
        EXPECT_EQ(CheckAtt(*beijing, c.condition), c.holds) << c.condition;
        EXPECT_EQ(ConditionTest(c.condition).Holds(*beijing), c.holds) << c.condition;
        ConditionTest skipping(c.condition);
        skipping.SkipUnindexed(*lattice.keyValues);
        EXPECT_EQ(skipping.Holds(*beijing), c.holds) << c.condition;
        const ConditionTest compiled(c.condition);
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(compiled.Holds(*beijing, {}, own), c.holds) << c.condition;
            // Judging the other unit through the same shared set must equal judging it alone, so
            // values kept for 北京 do not carry over to 爱.
            EXPECT_EQ(compiled.Holds(*other, {}, own), compiled.Holds(*other)) << c.condition;
        }
    }
}

TEST_F(UnitConditions, LatticeConditionsUseTheSameTests) {
    // The unit's own CheckAtt gives the same answers as the free function.
    EXPECT_TRUE(beijing->CheckAtt("Type=HZ&ClausePos=End&ULeft=(1,1)"));
    EXPECT_FALSE(beijing->CheckAtt("ChunkPos=In"));
}

TEST_F(UnitConditions, RelationKeysAsValuesAndExpressions) {
    struct Case {
        std::string condition;
        bool holds;
    } cases[] = {
        {"ULeft=ULeft", true},  // some unit of the column before is on the left
        {"URight=ULeft", false},
        {Gbk("URight:Word=。"), true},
        {Gbk("ULeft:Word=爱"), true},
        {Gbk("ULeft:Word=我"), false},
        {"From=URight:From", false},
        {"To=Unit:To", true},
        {"Word=(1 1)", false},  // link texts are compared, never resolved
    };
    // ULeft=ULeft holds because a left unit exists. URight:Word= reads the word of the unit on the
    // right, 。. From=URight:From fails because 。 starts at 4 while 北京 starts at 2. To=Unit:To
    // compares the unit with itself.
    for (const Case& c : cases) EXPECT_EQ(CheckAtt(*beijing, c.condition.c_str()), c.holds) << c.condition;
}

TEST_F(UnitConditions, ChunkPositionsNeedAChunk) {
    std::string chunk;
    // A phrase over 北京。 ending at column 4 spans columns 2 to 4, so 北京 sits at its start and only
    // Beg holds.
    ASSERT_TRUE(lattice.AddNewUnit(4, Gbk("北京。").c_str(), kUnitPhrase, chunk, -1, false, "POS=np"));
    beijing->UChunk = chunk;
    EXPECT_TRUE(CheckAtt(*beijing, "ChunkPos=Beg"));
    EXPECT_FALSE(CheckAtt(*beijing, "ChunkPos=End"));
    EXPECT_FALSE(CheckAtt(*beijing, "ChunkPos=In"));
    EXPECT_FALSE(CheckAtt(*beijing, "ChunkPos=Mid"));
}

TEST_F(UnitConditions, OwnValuesTreeLinksAndContextTexts) {
    beijing->Insert2UnitKV("Sem", "*");
    beijing->Insert2UnitKV("UFoo", "UFoo");  // names itself: must end
    // The link {4, 3} is compared as the text (4 3), so UParent=(4 3) matches while the comma form
    // (4,3) does not.
    beijing->links.treeParents = {{4, 3}};
    beijing->links.treeParentCount = 1;
    beijing->links.head = {3, 1};
    ConditionContext context;
    // UEntry answers from context.entry and UColl from context.extra. UHeadPhr answers from
    // links.head, and UChild finds nothing because no child link is set.
    context.entry = "(9,9)";
    context.extra = "(8,8)";
    struct Case {
        const char* condition;
        bool holds;
    } cases[] = {
        {"Sem=anything", true},  // a stored "*" holds any value
        {"Other=x", false},      {"Tag=UFoo", false},      {"UParent=(4 3)", true},
        {"UParent=(4,3)", false}, {"UHeadPhr=(3 1)", true}, {"UChild=(4 3)", false},
        {"UEntry=(9,9)", true},  {"UColl=(8,8)", true},    {"UColl=(9,9)", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckAtt(*beijing, c.condition, context), c.holds) << c.condition;
}

TEST_F(UnitConditions, RelationUnitsAndMatchNodes) {
    struct Steps : MatchStateView {
        CUnit* unit;
        explicit Steps(CUnit* u) : unit(u) {}
        CUnit* UnitAfterSteps(bool backward, int steps) const override {
            // ULeftNode1 reaches 爱 through this step, while ULeftNode0 and URightNode1 get null
            // and so list nothing.
            return backward && steps == 0 ? unit : nullptr;
        }
    } state(lattice.GetLatticeUnit("(1,1)"));
    ConditionContext context;
    context.state = &state;
    std::vector<std::string> units;
    struct Case {
        const char* key;
        std::vector<std::string> units;
    } cases[] = {
        {"ULeft", {"(1,1)"}},
        {"ULefts", {"(0,1)", "(1,1)"}},
        {"URight", {"(4,1)"}},
        {"Unit", {"(3,2)"}},
        {"ULeftNode1", {"(1,1)"}},
        {"ULeftNode0", {}},
        {"URightNode1", {}},
        {"(5 5)", {"(5 5)"}},
        {"Word", {}},
        {"UMissing", {}},
    };
    // ULefts lists the units to the left, 我 and 爱. A literal id such as (5 5) comes back
    // unchanged, and a key that names no relation, such as Word or UMissing, gives nothing.
    for (const Case& c : cases) {
        // The list is seeded with a stale entry to show that each call replaces the list rather
        // than adding to it.
        units = {"stale"};
        GetSatisfyUnits(*beijing, context, c.key, units);
        EXPECT_EQ(units, c.units) << c.key;
    }
    EXPECT_TRUE(CheckAtt(*beijing, "ULeft=ULeftNode1", context));
    EXPECT_FALSE(CheckAtt(*beijing, "ULeft=ULeftNode1"));  // outside a match
}

TEST_F(UnitConditions, UThisIsReplacedOnlyAsAWholePart) {
    // UThis and UnitNo become the unit id only where they stand as a whole part: UThisX keeps its
    // text, while the UThis after the underscore is replaced.
    EXPECT_EQ(ReplaceUThis(*beijing, "UThis:Word=UnitNo|UThisX_UThis"), "(3,2):Word=(3,2)|UThisX_(3,2)");
    EXPECT_EQ(ReplaceUThis(*beijing, ""), "");
}

TEST_F(UnitConditions, LimitsOfACollocation) {
    CUnit* other = lattice.GetLatticeUnit("(1,1)");
    EXPECT_TRUE(IsLimit(*beijing, other, nullptr, "Sem=x"));  // no limits at all
    // With several Limit items one holding is enough: POS=ns holds even though POS=v does not.
    EXPECT_TRUE(IsLimit(*beijing, other, nullptr, "Limit=POS=v Limit=POS=ns"));
    EXPECT_FALSE(IsLimit(*beijing, other, nullptr, "Limit=POS=v"));
    CKVTable table;
    // A table's Limit item is checked against the collocate: UColl=(1,1) holds when the other unit
    // is 爱 and fails when it is 北京 itself.
    table.Insert2KV("Limit", "UColl=(1,1)");
    EXPECT_TRUE(IsLimit(*beijing, other, &table, ""));
    EXPECT_FALSE(IsLimit(*beijing, beijing, &table, ""));
    // IsInLimit holds both for a text starting with * and for an empty text.
    EXPECT_TRUE(IsInLimit(*beijing, nullptr, "*anything"));
    EXPECT_TRUE(IsInLimit(*beijing, nullptr, ""));
}

}  // namespace
}  // namespace zel
