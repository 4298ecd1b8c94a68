/*
 * Tests reading bracketed tree lines into CQAVTree. Square-bracket lines are kind 1 and
 * parenthesis lines are kind 2. Nodes are numbered root first, then each sibling group in turn.
 * SetWordNodeInfo gives each node a text and a character span, and SetNodeInfo can fill an inner
 * node from its children. The lattice tests run the steps in order: IsTreeLine picks the kind,
 * then ReadTree, SetWordNodeInfo, SetLattice and Add2Lattice. GetUnit, AddBit2Unit and IsOK then
 * reach a node's unit by its number. A final test feeds tree lines through InputJson.
 */
#include "zel/lattice/tree_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "zel/lattice/json_input.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/unit_values.h"

namespace zel {
namespace {

using qztest::Gbk;

TEST(TreeLine, ClassifiesLines) {
    struct Case {
        const char* line;
        bool tree;
        int kind;
    };
    const Case cases[] = {
        {"[[a/NN][b/VV]]", true, 1},
        {"(IP (NN a))", true, 2},
        {"[a]/b", false, 2},
        {"(a b)", false, 2},
        {"((a b)", false, 2},
        // 0x5D and 0x28 are trail bytes here, not brackets.
        {"[[\x81\x5d/NN]]", true, 1},
        {"((NN \x81\x28))", true, 2},
    };
    for (const Case& c : cases) {
        int kind = -1;
        // kind starts at -1, so the check shows it is written for every line, the rejected ones
        // included.
        EXPECT_EQ(IsTreeLine(c.line, kind), c.tree) << c.line;
        EXPECT_EQ(kind, c.kind) << c.line;
    }
    EXPECT_TRUE(isDigital("0123"));
    // An empty string counts as all digits.
    EXPECT_TRUE(isDigital(""));
    EXPECT_FALSE(isDigital("1a"));
}

TEST(TreeLine, NumbersSiblingGroupsDepthFirst) {
    CQAVTree tree;
    ASSERT_TRUE(tree.ReadTree("(IP (NP (NN a) (NN b)) (VP (VV c)) (PU d))", 2));
    // Siblings are numbered together before anyone goes deeper: IP is 0, its children NP VP PU are
    // 1 to 3, NP's leaves are 4 and 5, and VP's leaf is 6.
    const std::vector<std::string> labels = {"IP", "NP", "VP", "PU", "NN", "NN", "VV"};
    ASSERT_EQ(tree.NodeCount(), static_cast<int>(labels.size()));
    for (int k = 0; k < tree.NodeCount(); ++k) EXPECT_EQ(tree.Node(k)->label, labels[static_cast<size_t>(k)]) << k;
    EXPECT_EQ(tree.Node(1)->place, kPlaceFirst);
    EXPECT_EQ(tree.Node(2)->place, kPlaceMiddle);
    EXPECT_EQ(tree.Node(3)->place, kPlaceLast);
    // VV is VP's only child, so its place is kPlaceOnly; NP, VP and PU are first, middle and last.
    EXPECT_EQ(tree.Node(6)->place, kPlaceOnly);
    EXPECT_EQ(tree.Node(5)->word, "b");
    EXPECT_EQ(tree.Node(6)->parent, tree.Node(2));

    ASSERT_TRUE(tree.SetWordNodeInfo());
    // RawText joins the leaf words in order, and NormText is their full-width form.
    EXPECT_EQ(tree.RawText(), "abcd");
    EXPECT_EQ(tree.NormText(), Gbk("ａｂｃｄ"));
    EXPECT_EQ(tree.Node(1)->normText, Gbk("ａｂ"));
    // Spans count characters inclusively: NP covers a and b, so it spans 0 to 1.
    EXPECT_EQ(tree.Node(1)->from, 0);
    EXPECT_EQ(tree.Node(1)->to, 1);
    EXPECT_EQ(tree.Node(0)->from, -1);  // the root keeps no span
    // GetFromTo2ID maps a span back to a node number; (3,3) is PU, the single character d.
    EXPECT_EQ(tree.GetFromTo2ID(0, 1), 1);
    EXPECT_EQ(tree.GetFromTo2ID(3, 3), 3);
    EXPECT_EQ(tree.GetFromTo2ID(2, 2), 2);  // VP, completed after its only leaf
    EXPECT_EQ(tree.GetFromTo2ID(0, 3), -1);
}

TEST(TreeLine, SplitsOneBracketOfEitherKind) {
    struct Case {
        std::string text;
        int kind;
        std::string label, word;
        int nodeKind;
        std::vector<std::string> childTexts;
    };
    const std::vector<Case> cases = {
        {Gbk("(IP (NP (NR 中国)) (VP (VV 发展)))"), 2, "IP", Gbk("(NP (NR 中国)) (VP (VV 发展))"), kTreePhrase,
         {Gbk("(NP (NR 中国))"), Gbk(" (VP (VV 发展))")}},
        {Gbk(" (NP (NR 中国))"), 2, "NP", Gbk("(NR 中国)"), kTreePhrase, {Gbk("(NR 中国)")}},
        {Gbk("(NR 中国)"), 2, "NR", Gbk("中国"), kTreeWord, {}},
        {Gbk("[中国/NR]"), 1, "NR", Gbk("中国"), kTreeWord, {}},
    };
    CQAVTree tree;
    for (const Case& c : cases) {
        // Each call parses one outer bracket into SplitItem; a child text keeps its leading space.
        ASSERT_TRUE(tree.SplitNodeItem(c.text, c.kind)) << c.text;
        const CTreeItem& item = tree.SplitItem();
        EXPECT_EQ(item.label, c.label) << c.text;
        EXPECT_EQ(item.word, c.word) << c.text;
        EXPECT_EQ(item.kind, c.nodeKind) << c.text;
        EXPECT_EQ(item.childTexts, c.childTexts) << c.text;
    }
    EXPECT_FALSE(tree.SplitNodeItem("()", 2));  // a leaf without a word
}

TEST(TreeLine, LeafWithItsTagOnTheLeft) {
    struct Case {
        std::vector<std::string> tokens;
        std::string tag, word;
        bool ok;
    };
    const std::vector<Case> cases = {
        {{"NR", Gbk("中国")}, "NR", Gbk("中国"), true},
        {{"x", "y", "z"}, "y", "z", true},  // the last token before the word is the tag
        {{Gbk("中国")}, "", Gbk("中国"), true},
        {{}, "", "", false},
    };
    for (const Case& c : cases) {
        CTreeItem item;
        // Even with no tokens the item is marked as a word, and only the return value shows the
        // failure.
        EXPECT_EQ(item.SetTagBracket_Left(c.tokens), c.ok);
        EXPECT_EQ(item.label, c.tag);
        EXPECT_EQ(item.word, c.word);
        EXPECT_EQ(item.kind, kTreeWord);
    }
}

TEST(TreeLine, TopLevelNodesFormAList) {
    CQAVTree tree;
    ASSERT_TRUE(tree.ReadTree(Gbk("(IP (NP (NR 中国)) (VP (VV 发展)))").c_str(), 2));
    EXPECT_EQ(tree.FirstTop(), tree.Node(0));
    EXPECT_EQ(tree.FirstTop()->next, nullptr);

    CQAVTree list;
    CTreeNode first, second;
    // Add2List appends, linking next on the earlier node and prev on the later one.
    list.Add2List(&first);
    list.Add2List(&second);
    EXPECT_EQ(list.FirstTop(), &first);
    EXPECT_EQ(first.next, &second);
    EXPECT_EQ(second.prev, &first);
}

TEST(TreeLine, InnerNodeTakesItsChildrensSpan) {
    CQAVTree tree;
    ASSERT_TRUE(tree.ReadTree(Gbk("(IP (NP (NR 中国)) (VP (VV 发展)))").c_str(), 2));
    ASSERT_TRUE(tree.SetWordNodeInfo());
    CTreeNode* root = tree.Node(0);
    EXPECT_EQ(root->from, -1);  // laying out never completes the root
    // The root's span runs from its first child's start to its last child's end: two characters
    // each, so 0 to 3.
    tree.SetNodeInfo(root);
    EXPECT_EQ(root->normText, Gbk("中国发展"));
    EXPECT_EQ(root->from, 0);
    EXPECT_EQ(root->to, 3);
    // Once completed, the root's span maps back to node 0.
    EXPECT_EQ(tree.GetFromTo2ID(0, 3), 0);

    CTreeNode* leaf = tree.Node(3);  // NR 中国
    tree.SetNodeInfo(leaf);          // a leaf has no children to take from
    EXPECT_EQ(leaf->from, 0);
    EXPECT_EQ(leaf->to, 1);
}

TEST(TreeLine, SquareBracketsAndHeadTokens) {
    CQAVTree tree;
    ASSERT_TRUE(tree.ReadTree((Gbk("[NP 12 [中国/ns] [") + "\x81\x5d/n]]").c_str(), 1));
    EXPECT_EQ(tree.Node(0)->headTokens, (std::vector<std::string>{"NP", "PR"}));
    // There are three nodes, the bracket plus two leaves; the pair \x81\x5d is read as one
    // character, not as a closing bracket.
    ASSERT_EQ(tree.NodeCount(), 3);
    EXPECT_EQ(tree.Node(1)->word, Gbk("中国"));
    EXPECT_EQ(tree.Node(1)->label, "ns");
    EXPECT_EQ(tree.Node(2)->word, "\x81\x5d");
    tree.SetWordNodeInfo();
    EXPECT_EQ(tree.RawText(), Gbk("中国") + "\x81\x5d");
}

TEST(TreeLine, RefusesBadLines) {
    CQAVTree tree;
    EXPECT_FALSE(tree.ReadTree("[[a/NN][b]]", 1));  // a leaf without its word
    EXPECT_FALSE(tree.ReadTree("a b c d", 2));
    EXPECT_FALSE(tree.ReadTree(nullptr, 2));

    // The line limit counts bytes: 10,240 are read, 10,241 are not.
    const std::string frame = "((NN ))";
    // The 7 frame bytes plus kTreeLineSize - 7 'a' bytes make exactly kTreeLineSize bytes.
    const std::string fits = "((NN " + std::string(kTreeLineSize - frame.size(), 'a') + "))";
    ASSERT_EQ(fits.size(), kTreeLineSize);
    EXPECT_TRUE(tree.ReadTree(fits.c_str(), 2));
    const std::string over = "((NN " + std::string(kTreeLineSize - frame.size() + 1, 'a') + "))";
    EXPECT_FALSE(tree.ReadTree(over.c_str(), 2));

    // The pool is reused for the next line and freed whole.
    ASSERT_TRUE(tree.ReadTree("(IP (NN a))", 2));
    EXPECT_EQ(tree.NodeCount(), 2);
    std::string id;
    // This tree has only nodes 0 and 1, so number 2 finds no unit.
    EXPECT_FALSE(tree.GetUnit(2, id));
    tree.FreeQAVTree();
    EXPECT_EQ(tree.NodeCount(), 0);
}

class TreeInLattice : public ::testing::Test {
protected:
    void Build(const char* text) {
        lattice.LatticeInit(true);
        // reservedUnits is set before BuildInitLattice, which runs on the text.
        lattice.reservedUnits = 1;
        lattice.BuildInitLattice(text);
    }
    CUnit& Unit(int number) {
        std::string id;
        EXPECT_TRUE(tree.GetUnit(number, id));
        CUnit* unit = lattice.GetLatticeUnit(id.c_str());
        EXPECT_NE(unit, nullptr) << number << " " << id;
        return *unit;
    }
    std::string Id(int number) {
        std::string id;
        tree.GetUnit(number, id);
        return id;
    }
    void Read(const char* line, int offset, const char* root) {
        int kind = 0;
        ASSERT_TRUE(IsTreeLine(line, kind));
        ASSERT_TRUE(tree.ReadTree(line, kind));
        tree.SetWordNodeInfo();
        tree.SetLattice(&lattice);
        // The offset shifts the tree's columns into the lattice, and "T" becomes part of key names
        // such as "USubT-NN".
        tree.Add2Lattice(false, false, offset, "T", root);
    }

    CLattice lattice;
    CQAVTree tree;
    std::string rootId;
};

TEST_F(TreeInLattice, NodesBecomeUnitsWithTheirLabels) {
    Build("ab");
    Read("(IP (NP (NN a)) (VP (VV b)))", 0, "");
    EXPECT_EQ(Id(0), "(-1,-1)");  // the root has no unit
    EXPECT_EQ(Id(1), Id(3));      // NP and NN cover the same word
    EXPECT_EQ(Id(2), Id(4));
    EXPECT_EQ(Id(1), "(0,2)");
    EXPECT_EQ(Id(2), "(1,2)");
    EXPECT_EQ(Unit(1).Word, Gbk("ａ"));
    // NP and NN share this unit, and it records the later node, 3.
    EXPECT_EQ(Unit(1).nodeNo, 3);
    // Labels pile up in POS on a shared unit, so VP's unit ends with VV.
    EXPECT_EQ(Values(Unit(2), "POS").back(), "VV");
}

TEST_F(TreeInLattice, ChildrenAreLinkedAndRelatedByTheirLabels) {
    Build("abcdefghij");
    // This adds a tree unit over the last five characters and writes its id to rootId, which is
    // then passed as the tree's root.
    lattice.AddNewUnit(9, Gbk("ＦＧＨＩＪ").c_str(), kUnitTree, rootId, -1, true, "");
    Read("(IP (NP (NN a) (NN b)) (VP (VV c)))", 5, rootId.c_str());
    // NP over columns 5..6, its leaves at 5 and 6, VP and VV share column 7.
    CUnit& np = Unit(1);
    EXPECT_EQ(np.From, 5);
    EXPECT_EQ(np.To, 6);
    EXPECT_EQ(Unit(3).To, 5);
    EXPECT_EQ(Values(Unit(1), "POS"), std::vector<std::string>{"NP"});
    // A parent lists its children under "USub" plus the tag and the child's label, and each child
    // points back under "UHead" with the same tag and label.
    EXPECT_EQ(Values(np, "USubT-NN"), (std::vector<std::string>{Id(3), Id(4)}));
    EXPECT_EQ(Values(Unit(3), "UHeadT-NN"), std::vector<std::string>{Id(1)});
    ASSERT_EQ(np.links.treeChildCount, 2);
    EXPECT_EQ(UnitIdText(np.links.treeChildren[1]), Id(4));
    ASSERT_EQ(np.links.treeParentCount, 1);
    EXPECT_EQ(np.links.treeParents[0], UnitId(-1, -1));  // a child of the root
    EXPECT_EQ(Unit(3).links.treeParentCount, 0);        // leaves record no parent

    // The caller's root unit stands in for the root.
    CUnit& root = *lattice.GetLatticeUnit(rootId.c_str());
    EXPECT_EQ(Values(root, "USubT-Link"), (std::vector<std::string>{Id(1), Id(2)}));
    EXPECT_EQ(Values(Unit(2), "UHead-Link"), std::vector<std::string>{rootId});
}

TEST_F(TreeInLattice, PredicatePhraseTakesItsHeadFromItsChildren) {
    Build("ab");
    ASSERT_TRUE(tree.ReadTree("(IP (VP-PRD (VV a) (u b)))", 2));
    tree.SetWordNodeInfo();
    tree.SetLattice(&lattice);
    // Here Add2Lattice is called with both flags true; with them, the predicate phrase becomes a
    // chunk whose head is its verb child.
    tree.Add2Lattice(true, true, 0, "T", "");
    CUnit& predicate = Unit(1);
    EXPECT_EQ(predicate.UnitType, kUnitChunk);
    EXPECT_EQ(predicate.links.head, Unit(2).id);
    ASSERT_EQ(Unit(2).links.dependentCount, 1);
    EXPECT_EQ(Unit(2).links.dependents[0], predicate.id);
    EXPECT_EQ(Unit(3).links.dependentCount, 0);  // a particle is no head
    EXPECT_TRUE(tree.AddBit2Unit(3, "Role=Aux"));
    EXPECT_EQ(Values(Unit(3), "Role"), std::vector<std::string>{"Aux"});
    // The root has no unit, so nothing can be added to it.
    EXPECT_FALSE(tree.AddBit2Unit(0, "Role=Root"));
}

TEST_F(TreeInLattice, NodesOutsideTheLatticeGetNoUnit) {
    Build("ab");
    // With offset 1, VP's single character would fall at column 2, past the two-column lattice.
    Read("(IP (NP (NN a)) (VP (VV b)))", 1, "");  // VP would end at column 2
    EXPECT_EQ(Id(2), "(-1,-1)");
    EXPECT_EQ(Id(1), "(1,2)");
    EXPECT_FALSE(tree.AddBit2Unit(2, "A=1"));
}

// The rule library's unit test is installed in this program.
TEST_F(TreeInLattice, NodeConditionsGoToTheUnitTest) {
    Build("ab");
    Read("(IP (NP (NN a)) (VP (VV b)))", 0, "");
    ASSERT_TRUE(tree.AddBit2Unit(2, "Role=Pred"));
    const struct {
        int node;
        const char* condition;
        bool holds;
    } cases[] = {{1, "POS=NP", true}, {1, "POS=VV", false}, {2, "Role=Pred", true}, {2, "Role=Arg", false},
                 {0, "POS=IP", false},  // the root has no unit
                 {5, "POS=NP", false},  // no such node
                 {-1, "POS=NP", false}};
    // A condition is tested on the node's unit, so the root and out-of-range numbers are false.
    for (const auto& c : cases) EXPECT_EQ(tree.IsOK(c.node, c.condition), c.holds) << c.node << " " << c.condition;
    // A null condition is false, not an error.
    EXPECT_FALSE(tree.IsOK(1, nullptr));
}

TEST(TreeLineJson, TreeUnitsOfAJsonSentence) {
    CLattice lattice;
    int from = -1, to = -1;
    const std::string json = Gbk(R"j({"Type":"Tree","Units":["(IP (NP (NN 中国)) (VP (VV 发展)))","(IP (NN 了))"]})j");
    ASSERT_TRUE(InputJson(&lattice, json.c_str(), "JSON", from, to));
    EXPECT_EQ(lattice.normSentence, Gbk("中国发展了"));
    // The five characters take columns 0 to 4, so to ends at 4.
    EXPECT_EQ(to, 4);
    CUnit* whole = lattice.GetLatticeUnit("(3,2)");
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->Word, Gbk("中国发展"));
    // Each tree's top unit is recorded under "URoot", including one that already existed as a
    // character unit.
    EXPECT_TRUE(lattice.keyValues->find("URoot", "(3,2)"));
    EXPECT_TRUE(lattice.keyValues->find("URoot", "(4,1)"));  // the character unit, reused
    // The inner offset places the second tree after the first.
    CUnit* word = lattice.GetLatticeUnit("(1,2)");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(Values(*word, "POS"), (std::vector<std::string>{"NP", "NN"}));
    EXPECT_EQ(Values(*whole, "USubJSON-Link"), (std::vector<std::string>{"(1,2)", "(3,3)"}));
    EXPECT_EQ(Values(*lattice.GetLatticeUnit("(4,1)"), "POS"), std::vector<std::string>{"NN"});

    // A tree line that cannot be read leaves the input to the plain build.
    const std::string bad = Gbk(R"({"Type":"Chunk","Units":["[[a/NN][b]]"]})");
    // A tree line that cannot be read makes InputJson return false.
    EXPECT_FALSE(InputJson(&lattice, bad.c_str(), "JSON", from, to));
}

}  // namespace
}  // namespace zel
