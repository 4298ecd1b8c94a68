/*
 * Tests the binary-tree parser: how context strings are marked, how CreateBT and CreateBT_Simple
 * split a sentence's columns, how CompProb and CompProbEx score a split, the top-N split search,
 * parent sizes and blocked positions, the tree-to-lattice map, node tag expressions and debug
 * output. SplitsOf reads the current tree and StoredText reads the stored trees that
 * AddTreeToTrees and CreateBT_Simple fill. The tests that assert g_pHZNGram is null run without
 * language models, so every split scores alike and the leftmost one wins. The last test builds
 * sample n-gram files, loads them with HZNGramInit and releases them with HZNGramExit.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "text_sentence.h"
#include "zel/models/bt_chars.h"
#include "zel/models/bt_parser.h"
#include "zel/models/hz_ngram.h"
#include "zel/models/ngram_builder.h"
#include "zellib.h"

using qztest::Gbk;
using qztest::Utf8;
using zeltest::TextSentence;

namespace {

// Every split point of the tree, as the column it follows.
std::vector<int> SplitsOf(const zel::BTNodes& nodes) {
    // An inner node's split is the last column of its first child, and leaves are skipped. For
    // example, [0,3] -> [0,0] [1,3] gives the split 0.
    std::vector<int> splits;
    for (const zel::CNode_BT& n : nodes)
        if (!n.IsLeaf()) splits.push_back(nodes[n.firstChild].last);
    return splits;
}

// The stored tree comes back GBK-encoded and is returned as UTF-8. A true flag writes only
// brackets and tags; false also writes each span's text before its children.
std::string StoredText(const zel::CBT& bt, int tree, bool flag = true) {
    std::string out;
    bt.GetTree(tree, 0, out, flag);
    return Utf8(out);
}

}  // namespace

TEST(BTContext, DigitAndPunctuationRunsBecomeMarks) {
    const struct {
        const char* text;
        const char* processed;
    } cases[] = {
        {"中文", "中文"},      {"一，、。二", "一▲二"},
        {"１２３年", "■年"},   {"３．１４元", "■▲元"},  // the full stop does not end the digit run
        {"１２，３４", "■▲■"}, {"，１２", "▲■"},
    };
    // Inputs are encoded to GBK, processed, and read back as UTF-8. A run of digits collapses to
    // one ■ and a run of punctuation to one ▲.
    for (const auto& c : cases) EXPECT_EQ(Utf8(zel::ProcessContextString(Gbk(c.text))), c.processed) << c.text;
    // The reversal goes by character, not by byte: each two-byte GBK character keeps its byte
    // order.
    EXPECT_EQ(Utf8(zel::ReverseSent(Gbk("甲乙丙"))), "丙乙甲");
}

TEST(BTParser, RunsNumbersAndPunctuationPairsAreNeverSplit) {
    zel::CBT bt;
    const TextSentence letters(Gbk("ab12"));
    // CreateBT returns false over columns 0..3 of this all-ASCII text.
    EXPECT_FALSE(bt.CreateBT(letters, 0, 0, 3));
    const TextSentence sentence(Gbk("我有３．１４元，。好"));
    ASSERT_TRUE(bt.CreateBT(sentence, 0, 0, sentence.ColumnCount() - 1));
    // Columns 2 to 5 hold the number; 7 and 8 the two punctuation marks.
    for (int split : SplitsOf(bt.CurrentTree())) {
        // Splits after columns 2, 3 or 4 would cut the number in columns 2..5.
        EXPECT_FALSE(split >= 2 && split < 5) << split;
        // A split after column 7 would part the two marks in columns 7 and 8.
        EXPECT_NE(split, 7);
    }
    // There are ten columns, so nine split positions. Taking away 2, 3, 4 and 7 leaves five, so
    // every remaining position is used.
    EXPECT_EQ(SplitsOf(bt.CurrentTree()).size(), 5u);
}

TEST(BTParser, WithoutModelsEqualScoresSplitLeftmostFirst) {
    ASSERT_EQ(zel::g_pHZNGram, nullptr);
    zel::CBT bt;
    const TextSentence two(Gbk("甲乙"));
    // With no model loaded, this score is the constant -48.
    EXPECT_EQ(bt.CompProbEx(0, 0, 0), -48.0f);
    ASSERT_TRUE(bt.CreateBT(two, 0, 0, 1));
    // Two columns give a root and two leaves.
    EXPECT_EQ(bt.CurrentTree().size(), 3u);
    EXPECT_FALSE(bt.CreateBT(two, 0, 1, 1));  // one column

    TextSentence four(Gbk("甲乙丙丁"));
    four.tags[{0, 0}] = {"n", "v"};
    four.tags[{3, 3}] = {"n", "v"};
    ASSERT_TRUE(bt.CreateBT(four, 0, 0, 3));
    std::string current;
    // The bracketed numbers are node indices. Root 0 splits into 1 and 2, node 2 into 3 and 4, and
    // node 4 into 5 and 6; each leftmost split makes the tree lean right.
    EXPECT_EQ(bt.GetTree(0, 0, current, true), 1);
    EXPECT_EQ(Utf8(current), "[0[甲 n][2[乙][4[丙][丁 n v]]]]");

    // This copies the current tree into the stored trees, where it becomes tree 0.
    bt.AddTreeToTrees();
    EXPECT_EQ(StoredText(bt, 0), "((甲 n)((乙)((丙)(丁 n v))))");
    EXPECT_EQ(StoredText(bt, 0, false), "(甲乙丙丁(甲 n)(乙丙丁(乙)(丙丁(丙)(丁 n v))))");
    std::string out = "kept";
    // There is no stored tree 1, so the call returns 0 and leaves out untouched. The same holds
    // for the second argument 7 below.
    EXPECT_EQ(bt.GetTree(1, 0, out, true), 0);
    EXPECT_EQ(bt.GetTree(0, 7, out, true), 0);
    EXPECT_EQ(out, "kept");
}

TEST(BTParser, TopNSearchTakesTheRequestedRanks) {
    ASSERT_EQ(zel::g_pHZNGram, nullptr);  // equal scores: splits in column order
    const TextSentence sentence(Gbk("甲乙丙丁戊己庚辛壬癸子丑"));
    zel::CBT bt;
    // Columns 0..11 give eleven split positions, 0..10.
    ASSERT_TRUE(bt.CreateBT(sentence, 1, 0, 11));
    const int last = 10;  // positions 0..10: three best splits at the root
    auto positions = [](const std::vector<zel::CLMItem>& items) {
        std::vector<int> out;
        for (const zel::CLMItem& item : items) out.push_back(item.position);
        return out;
    };
    const struct {
        int r0, r1, r2;
        std::vector<int> kept;
        bool stop;
    } cases[] = {
        {0, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false},
        {1, 0, 0, {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false},
        {2, 1, 0, {2, 0, 1, 4, 3, 5, 6, 7, 8, 9, 10}, false},  // right child 3..10 takes its second split
        {3, 0, 0, {}, true},                                  // past the root's three
        {1, 2, 0, {1, 0}, true},                              // past the right child's two
    };
    for (const auto& c : cases) {
        // Each case starts from an empty result and a cleared stop flag.
        std::vector<zel::CLMItem> kept;
        bool stop = false;
        // The three ranks choose the split taken at the root, at its right child and below.
        // Positions come back root first, then the left subtree, then the right. In {2,1,0}, the
        // root takes 2, the left half 0..2 takes 0 then 1, and the right half takes its
        // second-best split, 4, before 3. A rank beyond the splits on offer sets stop and ends the
        // list.
        bt.CompProbEx_TopN(0, last, c.r0, c.r1, c.r2, 0, stop, kept);
        EXPECT_EQ(positions(kept), c.kept) << c.r0 << c.r1 << c.r2;
        EXPECT_EQ(stop, c.stop) << c.r0 << c.r1 << c.r2;
    }
    // Best first; equal scores keep column order.
    EXPECT_EQ(positions(bt.CmpLMItem(2, 5)), (std::vector<int>{2, 3, 4, 5}));
    // A higher score sorts first, whatever the positions.
    EXPECT_TRUE(zel::CompareLMItem_0({-1.0f, 3}, {-2.0f, 1}));
    // With equal scores the later position is not placed first, which keeps column order.
    EXPECT_FALSE(zel::CompareLMItem_0({-2.0f, 3}, {-2.0f, 1}));
}

TEST(BTParser, ParentSizesMarksAndSecondPairs) {
    zel::CBT bt;
    // Set_Info and SetCandidate succeed before any tree is built.
    ASSERT_TRUE(bt.Set_Info());
    ASSERT_TRUE(bt.SetCandidate());
    const TextSentence four(Gbk("甲乙丙丁"));
    ASSERT_TRUE(bt.CreateBT(four, 0, 0, 3));
    // [0,3] -> [0,0] [1,3]; [1,3] -> [1,1] [2,3]; [2,3] -> [2,2] [3,3].
    const struct {
        int node, size;
    } parents[] = {{0, 0}, {1, 4}, {2, 4}, {3, 3}, {4, 3}, {5, 2}, {6, 2}, {7, 0}, {-1, 0}};
    for (const auto& p : parents) EXPECT_EQ(bt.GetParentSize(p.node), p.size) << p.node;

    // The letters of one run keep together: no split after column 1.
    const TextSentence letters(Gbk("我ab有"));
    ASSERT_TRUE(bt.CreateBT(letters, 0, 0, letters.ColumnCount() - 1));
    // The letters a and b are columns 1 and 2, so position 1 is blocked.
    EXPECT_TRUE(bt.IsBlocked(1));
    EXPECT_FALSE(bt.IsBlocked(0));
    // ClearTag lifts the blocks that the build set.
    bt.ClearTag();
    EXPECT_FALSE(bt.IsBlocked(1));

    // This fills every slot for second pairs; the next add is refused.
    for (size_t k = 0; k < zel::CBT2Lattice::kMaxSecond; ++k) ASSERT_TRUE(bt.Add2BTIdentified(1, static_cast<int>(k)));
    EXPECT_FALSE(bt.Add2BTIdentified(2, 2));
    // The last pair added carries k = kMaxSecond - 1, shown here as 10239.
    EXPECT_EQ(bt.latticeMap.Second().back(), (std::pair<int, int>{1, 10239}));
    bt.ClearBT2Lattice();
    EXPECT_TRUE(bt.latticeMap.Second().empty());
}

TEST(BTParser, TheMapRecordsWithinTheRoomItWasMadeWith) {
    zel::CBT2Lattice map;
    // The checks below show the room this gives: four column records, three nodes and one second
    // pair.
    map.BT2LatticeInit(4, 3, 1);
    // Node 0 spans columns 0..5. GetBTNode still finds it, but EndingAt(5) is past the four column
    // records and lists nothing.
    map.Add(0, 0, 0, 5);  // ends beyond the column records
    map.Add(0, 1, 0, 2);
    map.Add(0, 2, 3, 3);
    // Only three nodes fit, so this add is dropped and GetBTNode(1, 2) stays -1.
    map.Add(1, 0, 1, 2);  // a fourth node finds no room
    EXPECT_EQ(map.IdentifiedCount(), 3);
    EXPECT_EQ(map.GetBTNode(0, 5), 0);
    EXPECT_EQ(map.StartingAt(0), (std::vector<int>{0, 1}));
    EXPECT_TRUE(map.EndingAt(5).empty());
    EXPECT_EQ(map.EndingAt(3), (std::vector<int>{2}));
    EXPECT_EQ(map.GetBTNode(1, 2), -1);
    EXPECT_TRUE(map.AddSecond(1, 1));
    // The single second-pair slot is already taken.
    EXPECT_FALSE(map.AddSecond(2, 2));

    // Exit forgets every record and refuses new ones until BT2LatticeInit runs again.
    map.BT2LatticeExit();
    EXPECT_EQ(map.IdentifiedCount(), 0);
    EXPECT_EQ(map.GetBTNode(0, 5), -1);
    EXPECT_TRUE(map.StartingAt(0).empty());
    EXPECT_TRUE(map.Second().empty());
    map.Add(0, 1, 0, 2);
    EXPECT_FALSE(map.AddSecond(1, 1));  // nothing is recorded until the next init
    EXPECT_EQ(map.IdentifiedCount(), 0);

    // A new init records again; zero room means no second pairs.
    map.BT2LatticeInit(2, 1, 0);
    map.Add(0, 1, 0, 1);
    EXPECT_EQ(map.GetBTNode(0, 1), 0);
    EXPECT_EQ(map.EndingAt(1), (std::vector<int>{0}));
}

TEST(BTParser, NodeTagExpressions) {
    zel::CNode_BT node;
    node.tags = {"NP", "Head"};
    const struct {
        const char* expression;
        bool holds;
    } cases[] = {{"NP", true},       {"VP", false},      {"NP&Head", true}, {"NP&VP", false}, {"VP|Head", true},
                 {"VP|PP", false},   {"&", true},        {"|", false},      {"NP&&Head&", true}, {"", false}};
    // & needs every named tag and | needs any one. A bare & holds and a bare | fails, matching
    // empty all and empty any. Empty names between doubled & are skipped, and an empty expression
    // fails.
    for (const auto& c : cases) EXPECT_EQ(node.IsOK(c.expression), c.holds) << c.expression;
    EXPECT_TRUE(node.IsSatisfy("Head"));
    // A node with no tags satisfies no name.
    EXPECT_FALSE(zel::CNode_BT().IsOK("NP"));
}

TEST(BTParser, DebugLinesFollowTheirSwitch) {
    testing::internal::CaptureStdout();
    zel::DebugJP("span", true);
    zel::DebugJP("span", false);
    zel::g_IsOutDebug = false;
    // Nothing is written while g_IsOutDebug is false; the next line restores it for later tests.
    zel::DebugJP("quiet", true);
    zel::g_IsOutDebug = true;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nspan 0-span -1\n");
}

TEST(BTParser, SimpleBuildStoresAlternativeTreesOfTheBestHalves) {
    zel::CBT bt;
    const TextSentence sentence(Gbk("甲乙丙丁戊己庚"));
    // CreateBT_Simple fills the stored trees and leaves the current tree empty.
    ASSERT_TRUE(bt.CreateBT_Simple(sentence, false, 0, 6));
    // Best splits after columns 0 and 1; halves 0-0 (no tree), 1-6 (two
    // alternatives), 0-1 and 2-6 (one each).
    ASSERT_EQ(bt.TreeCount(), 4);
    EXPECT_EQ(StoredText(bt, 0), "((乙)((丙)((丁)((戊)((己)(庚))))))");
    EXPECT_EQ(StoredText(bt, 1), "(((乙)(丙))((丁)((戊)((己)(庚)))))");
    EXPECT_EQ(StoredText(bt, 2), "((甲)(乙))");
    EXPECT_EQ(StoredText(bt, 3), "((丙)((丁)((戊)((己)(庚)))))");
    EXPECT_TRUE(bt.CurrentTree().empty());
    // The stored trees are emptied so the count below reflects only the next build.
    bt.ClearTrees();
    const TextSentence marks(Gbk("，。"));
    // Two adjacent marks form one run that cannot be split, so the build fails and stores nothing.
    EXPECT_FALSE(bt.CreateBT_Simple(marks, false, 0, 1));
    EXPECT_EQ(bt.TreeCount(), 0);
}

TEST(BTParser, TreeOfARealSentenceWithTheSampleModels) {
    const std::string in = qztest::DataDir() + "/ngram";
    qztest::TempDir out;
    // Plain and backoff order-3 models are built from the sample texts into a temporary folder.
    ASSERT_TRUE(zel::CreateIdx(in + "/chars.txt", in + "/plain.txt", out.file("p.idx"), out.file("p.dat"),
                               zel::NgramBuildMode::Plain, 3));
    ASSERT_TRUE(zel::CreateIdx(in + "/chars.txt", in + "/lm.txt", out.file("b.idx"), out.file("b.dat"),
                               zel::NgramBuildMode::Backoff, 3));
    const std::string p = out.file("p.idx"), pd = out.file("p.dat"), b = out.file("b.idx"), bd = out.file("b.dat");
    // Three idx/dat pairs are loaded; the third reuses the plain files. A return of 1 means
    // success.
    ASSERT_EQ(HZNGramInit(p.c_str(), pd.c_str(), b.c_str(), bd.c_str(), p.c_str(), pd.c_str()), 1);

    const TextSentence sentence(Gbk("春风又绿江南岸，明月何时照我还。"));
    zel::CBT bt;
    ASSERT_TRUE(bt.CreateBT(sentence, 0, 0, sentence.ColumnCount() - 1));
    bt.AddTreeToTrees();
    EXPECT_EQ(StoredText(bt, 0),
              "((((春)((风)(((又)(绿))(江))))(((南)((岸)(，)))((明)(月))))((((何)(时))(照))((我)((还)(。)))))");

    // The fuller score reads the sentence around a span: the same span in
    // another sentence scores the same split alike without context and
    // differently with it; short spans and a span over the whole sentence
    // have no context score.
    const TextSentence other(Gbk("秋雨又绿江南岸，明月何时照我还。"));
    zel::CBT otherBT;
    ASSERT_TRUE(otherBT.CreateBT(other, 0, 0, other.ColumnCount() - 1));
    // The split positions of a sentence run to one before its last column.
    const int last = sentence.ColumnCount() - 2;  // last position of the whole sentence
    // The two sentences differ only in their first two characters, so span 4..9 has the same text
    // in both.
    EXPECT_EQ(bt.CompProbEx(5, 4, 9), otherBT.CompProbEx(5, 4, 9));
    EXPECT_NE(bt.CompProb(5, 4, 9), otherBT.CompProb(5, 4, 9));
    EXPECT_NE(bt.CompProb(5, 4, 9), bt.CompProbEx(5, 4, 9));
    // Span 4..6 is too short for a context score, so both functions agree.
    EXPECT_EQ(bt.CompProb(5, 4, 6), bt.CompProbEx(5, 4, 6));
    EXPECT_EQ(bt.CompProb(6, 0, last), bt.CompProbEx(6, 0, last));
    HZNGramExit();
}
