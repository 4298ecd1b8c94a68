// Match graphs: reading units back out of their states, and filling the
// candidate slots of one search step.
#include <gtest/gtest.h>

#include <vector>

#include "support/test_support.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/match/match_net.h"

namespace zel {
namespace {

using qztest::Gbk;

CUnit* SecondUnit(CLattice& lattice) {
    UnitId id{2, 1};
    return lattice.GetUnit(id);
}

// State 1 names the unit at (2,1) and gives state 0 as its parent; state 0 holds the word 北京 and
// has no parent (-1).
TEST(MatchNet, UnitsOfStatesAndTheirParents) {
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild(Gbk("北京大学").c_str()));
    std::string id;
    ASSERT_TRUE(lattice.AddNewUnit(1, Gbk("北京").c_str(), kUnitWord, id, -1, false, ""));
    CUnit* beijing = lattice.GetLatticeUnit(id.c_str());
    ASSERT_NE(beijing, nullptr);
    CMatchNet graph;
    graph.states = {{-1, beijing->id.first, beijing->id.second, 2, 0, -1}, {2, 2, 1, 3, 1, 0}};
    graph.stateCount = 2;
    // GetUnitbyBackTagInfo reads the column and index stored in the given state and returns the
    // lattice unit at them.
    EXPECT_EQ(GetUnitbyBackTagInfo(lattice, graph, 0), beijing);
    ASSERT_NE(SecondUnit(lattice), nullptr);
    EXPECT_EQ(GetUnitbyBackTagInfo(lattice, graph, 1), SecondUnit(lattice));
    // One parent step back from state 1 reaches state 0, so the word 北京 comes back instead of
    // (2,1).
    EXPECT_EQ(GetUnitbyBackTagInfoEx(lattice, graph, 1, 1), beijing);
    // Indexes outside 0..stateCount-1, here 2 and -1, give null rather than a unit.
    EXPECT_EQ(GetUnitbyBackTagInfo(lattice, graph, 2), nullptr);
    EXPECT_EQ(GetUnitbyBackTagInfo(lattice, graph, -1), nullptr);
}

TEST(MatchNet, StepSlotsHoldUnitsOrSpansUpToTheirLimit) {
    CUnit unit;
    unit.id = {3, 2};
    unit.From = 2;
    unit.To = 3;
    std::vector<CMatchNode> slots;
    int count = 0;
    // An index argument of 0 stores the unit's own index, 2. A nonzero one, such as -2 below, is
    // stored as given, beside the unit's column 3.
    ASSERT_TRUE(Add2Match(unit, slots, count, 7, 0, 5, 4));
    ASSERT_TRUE(Add2Match(unit, slots, count, 8, -2, 6, 1));
    ASSERT_EQ(count, 2);
    const struct {
        int column, index, node, from, parent;
    } expected[] = {{3, 2, 7, 5, 4}, {3, -2, 8, 6, 1}};
    for (int i = 0; i < 2; ++i) {
        const CMatchNode& slot = slots[static_cast<size_t>(i)];
        EXPECT_EQ(slot.column, expected[i].column);
        EXPECT_EQ(slot.index, expected[i].index);
        EXPECT_EQ(slot.node, expected[i].node);
        EXPECT_EQ(slot.from, expected[i].from);
        EXPECT_EQ(slot.parent, expected[i].parent);
    }
    while (count < kMaxStepCandidates) ASSERT_TRUE(Add2Match(unit, slots, count, 1, 0, 0, 0));
    EXPECT_FALSE(Add2Match(unit, slots, count, 1, 0, 0, 0));
    EXPECT_EQ(count, kMaxStepCandidates);
    EXPECT_EQ(slots.size(), static_cast<size_t>(kMaxStepCandidates));
}

}  // namespace
}  // namespace zel
