/*
 * Tests how a lattice splits a sentence into clause ranges, orders rule entries by the units they
 * name, links units through an attached tree, and builds binary bracket trees whose inner nodes
 * are mapped back onto column spans. The fixture builds each sentence from UTF-8 text converted to
 * GBK. Its helpers read back the live clause ranges, the split point of every inner node of the
 * current tree, and a stored tree as text. A new lattice build clears the trees kept for the
 * previous sentence.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/tree_line.h"
#include "zel/models/hz_ngram.h"

namespace zel {
namespace {

using qztest::Gbk;
using qztest::Utf8;
using Ranges = std::vector<std::pair<int, int>>;

class LatticeTrees : public ::testing::Test {
protected:
    void Build(const char* utf8) { ASSERT_TRUE(lattice.LatticeBuild(Gbk(utf8).c_str())); }
    // Copies only the first clauseRangeCount ranges, the ones the last split set.
    Ranges Clauses() const {
        return Ranges(lattice.clauseRanges.begin(), lattice.clauseRanges.begin() + lattice.clauseRangeCount);
    }
    // An inner node's split point is the last column of its first child, so a full binary tree
    // over four columns yields three entries.
    std::vector<int> Splits() const {
        std::vector<int> splits;
        for (const CNode_BT& node : lattice.bracketParser.CurrentTree())
            if (!node.IsLeaf()) splits.push_back(lattice.bracketParser.CurrentTree()[node.firstChild].last);
        return splits;
    }
    // Passing true reads the stored tree with each unit's word and POS, as in ((甲)((乙丙 n)(丁))).
    std::string StoredText(int tree) {
        std::string text;
        lattice.bracketParser.GetTree(tree, 0, text, true);
        return Utf8(text);
    }

    CLattice lattice;
};

// SplitSentence ranges are half-open and end at a comma without covering it, and an empty clause
// between two commas is skipped. For 甲乙，丙丁戊，，己 this gives [0,2), [3,6) and [8,9).
TEST_F(LatticeTrees, ClausesBetweenCommas) {
    Build("甲乙，丙丁戊，，己");
    lattice.SplitSentence();
    EXPECT_EQ(Clauses(), (Ranges{{0, 2}, {3, 6}, {8, 9}}));
    Build("甲乙丙,");  // the comma is normalised to its full-width form
    lattice.SplitSentence();
    EXPECT_EQ(Clauses(), (Ranges{{0, 3}}));
    Build("甲乙丙丁戊己庚辛壬癸");
    lattice.SplitSentence();
    EXPECT_EQ(Clauses(), (Ranges{{0, 10}}));
    // SplitSentenceEx reports the ten-column sentence as {0,9} rather than SplitSentence's {0,10}.
    lattice.SplitSentenceEx();
    EXPECT_EQ(Clauses(), (Ranges{{0, 9}}));
}

// Each word is added by its last column, and AddNewUnit writes the new unit's identifier text;
// entry turns that back into a UnitId, or {-1,-1} when no unit is found.
TEST_F(LatticeTrees, RuleEntriesOrderedByTheirUnits) {
    Build("甲乙丙丁");
    std::string wide, narrow, right;
    ASSERT_TRUE(lattice.AddNewUnit(2, Gbk("甲乙丙").c_str(), kUnitWord, wide, -1, false, ""));
    ASSERT_TRUE(lattice.AddNewUnit(1, Gbk("甲乙").c_str(), kUnitWord, narrow, -1, false, ""));
    ASSERT_TRUE(lattice.AddNewUnit(3, Gbk("丙丁").c_str(), kUnitWord, right, -1, false, ""));
    auto entry = [&](const std::string& id) {
        CRuleInfo info;
        int index = 0;
        const CUnit* unit = lattice.GetUnit(id.c_str(), index);
        info.unit = unit ? unit->id : UnitId{-1, -1};
        return info;
    };
    const CRuleInfo a = entry(wide), b = entry(narrow), c = entry(right);
    CRuleInfo missing;
    missing.unit = {9, 9};
    // 甲乙丙 0..2, 甲乙 0..1, 丙丁 2..3.
    EXPECT_TRUE(CompL2R(lattice, a, b));
    // CompL2R puts the earlier start first and, on a shared start, the wider unit first; CompR2L
    // puts the later end first, so 丙丁 ending at 3 precedes 甲乙丙 ending at 2.
    EXPECT_FALSE(CompL2R(lattice, b, a));
    EXPECT_TRUE(CompL2R(lattice, b, c));
    EXPECT_TRUE(CompR2L(lattice, c, a));
    EXPECT_TRUE(CompR2L(lattice, a, b));
    EXPECT_FALSE(CompR2L(lattice, b, a));
    // An entry whose unit does not resolve compares false on either side.
    EXPECT_FALSE(CompL2R(lattice, a, missing));
    EXPECT_FALSE(CompR2L(lattice, missing, a));
    // With no bracket tree set up, GetBTType reports 0.
    EXPECT_EQ(lattice.GetBTType(), 0);
}

TEST_F(LatticeTrees, RangesAndLinksOfAnAttachedTreeLine) {
    Build("abcdef");
    CQAVTree tree;
    ASSERT_TRUE(tree.ReadTree("(IP (NP (NN a) (NN b) (NN c) (NN d) (NN e)) (VP (VV f)))", 2));
    tree.SetWordNodeInfo();
    // The tree's word nodes are added to the lattice as units, and attaching the tree lets
    // SplitSentenceEx take clause ranges from its phrase nodes.
    tree.SetLattice(&lattice);
    tree.Add2Lattice(false, false, 0, "T", "");
    lattice.SetQAVTree(&tree);
    lattice.SplitSentenceEx();
    EXPECT_EQ(Clauses(), (Ranges{{0, 4}}));  // VP covers too few columns, IP no leaf first

    std::string a, b;
    // GetUnit on the tree writes the lattice identifier text of a tree node's unit, here for nodes
    // 3 and 4.
    tree.GetUnit(3, a);
    tree.GetUnit(4, b);
    CUnit& first = *lattice.GetLatticeUnit(a.c_str());
    CUnit& second = *lattice.GetLatticeUnit(b.c_str());
    // The link runs one way, from first to second, and holds only while the tree is attached.
    EXPECT_TRUE(lattice.IsTreeLink(first, second));
    EXPECT_FALSE(lattice.IsTreeLink(second, first));
    lattice.SetQAVTree(nullptr);
    EXPECT_FALSE(lattice.IsTreeLink(first, second));
}

TEST_F(LatticeTrees, InternalNodesAreMappedOntoTheirSpans) {
    ASSERT_EQ(g_pHZNGram, nullptr);  // equal scores: the leftmost split first
    Build("甲乙丙");
    // Mode 0 over three columns builds a root spanning 0..2 and an inner node spanning 1..2; only
    // inner nodes get a tree node number, so a leaf span gives -1.
    ASSERT_TRUE(lattice.CreateBT(0, 0, 2));
    lattice.bracketParser.AddTreeToTrees();
    ASSERT_TRUE(lattice.bracketParser.SetBT2LatticeInitInfo());
    EXPECT_EQ(lattice.bracketParser.GetBTNode(0, 2), 0);
    EXPECT_EQ(lattice.bracketParser.GetBTNode(1, 2), 1);
    EXPECT_EQ(lattice.bracketParser.GetBTNode(0, 0), -1);  // leaves are not mapped

    // A second tree over the same span: both are listed, the first is found.
    lattice.bracketParser.AddTreeToTrees();
    lattice.bracketParser.SetBT2LatticeInitInfo();
    // Adding the same tree twice lists its two inner nodes twice, numbered 0 to 3 in adding order,
    // while GetBTNode still returns the first.
    const CBT2Lattice& map = lattice.bracketParser.latticeMap;
    EXPECT_EQ(map.IdentifiedCount(), 4);
    EXPECT_EQ(map.StartingAt(0), (std::vector<int>{0, 2}));
    EXPECT_EQ(map.EndingAt(2), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(map.StartingAt(99).empty());
    EXPECT_EQ(map.Identified(3), std::make_pair(1, 2));
    EXPECT_EQ(lattice.bracketParser.GetBTNode(0, 2), 0);

    // A new sentence starts without trees.
    Build("丁戊");
    EXPECT_EQ(lattice.bracketParser.TreeCount(), 0);
    EXPECT_EQ(lattice.bracketParser.GetBTNode(0, 2), -1);
    std::string text = "kept";
    // Asking for a tree that no longer exists returns 0.
    EXPECT_EQ(lattice.bracketParser.GetTree(0, 0, text, true), 0);
}

TEST_F(LatticeTrees, UnitsBlockSplitsInsideThem) {
    Build("甲乙丙丁");
    // Mode 0 splits freely at every column boundary.
    ASSERT_TRUE(lattice.CreateBT(0, 0, 3));
    EXPECT_EQ(Splits(), (std::vector<int>{0, 1, 2}));

    std::string id;
    // A word unit over 乙丙, added by its last column 2, stops modes 1 and 2 from splitting between
    // its columns, so only splits 0 and 2 remain.
    ASSERT_TRUE(lattice.AddNewUnit(2, Gbk("乙丙").c_str(), kUnitWord, id, -1, true, ""));
    lattice.GetLatticeUnit(id.c_str())->SetPOS("n");
    for (int mode : {1, 2}) {
        ASSERT_TRUE(lattice.CreateBT(mode, 0, 3)) << mode;
        EXPECT_EQ(Splits(), (std::vector<int>{0, 2})) << mode;
    }
    lattice.bracketParser.AddTreeToTrees();
    EXPECT_EQ(StoredText(0), "((甲)((乙丙 n)(丁)))");

    // Mode 3 blocks only terminal units.
    ASSERT_TRUE(lattice.CreateBT(3, 0, 3));
    // Mode 3 ignores the unit until it carries Tag=Terminal, and a mode above 3 makes CreateBT
    // fail.
    EXPECT_EQ(Splits(), (std::vector<int>{0, 1, 2}));
    lattice.GetLatticeUnit(id.c_str())->Insert2UnitKV("Tag", "Terminal");
    ASSERT_TRUE(lattice.CreateBT(3, 0, 3));
    EXPECT_EQ(Splits(), (std::vector<int>{0, 2}));
    EXPECT_FALSE(lattice.CreateBT(4, 0, 3));

    // The simple build keeps units whole with its unit flag.
    lattice.bracketParser.ClearTrees();
    // The simple build may store several trees; none of them may split the unit into 乙 and 丙.
    ASSERT_TRUE(lattice.CreateBT_Simple(true, 0, 3));
    for (int t = 0; t < lattice.bracketParser.TreeCount(); ++t)
        EXPECT_EQ(StoredText(t).find("(乙)(丙)"), std::string::npos) << StoredText(t);
}

}  // namespace
}  // namespace zel
