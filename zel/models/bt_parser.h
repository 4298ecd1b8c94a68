// Bracketing parser: unlabelled binary trees over a span of sentence columns,
// split top-down at the boundaries the character n-gram models score best.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "zel/models/bt_lattice_map.h"
#include "zel/models/bt_sentence.h"

namespace zel {

// A scored split point: the split falls between columns position and position + 1.
struct CLMItem {
    float score;
    int16_t position;
};

struct CNode_BT {
    int16_t firstChild = -1;
    int16_t secondChild = -1;
    int16_t parent = -1;
    int16_t first = 0;  // first column
    int16_t last = 0;   // last column
    int32_t depth = 0;
    // Tags of the node; the parser gives it none.
    std::vector<std::string> tags;

    bool IsLeaf() const { return firstChild < 0; }
    bool IsSatisfy(const std::string& tag) const;
    // "a&b": every part is a tag (true when there is no part); "a|b": some
    // part is (false when there is none); otherwise the expression is a tag.
    bool IsOK(const std::string& expression) const;
};

using BTNodes = std::vector<CNode_BT>;

class CBT {
public:
    // Largest node count of a tree (its count is a signed 16-bit number),
    // and so the largest column a build may reach.
    static constexpr int kMaxNodes = 32767;
    // Widest span a build takes: the splits score every position of every
    // span they cut, each over the span's text, so a build's work grows with
    // the cube of its width (a thousand columns took half a minute).
    static constexpr int kMaxSpanColumns = 256;

    // Builds the current tree over columns first..last. Modes differ in the
    // splits they forbid: 0 inside runs of one-byte text, digits, letters
    // and symbols; 1 and 2 inside units; 3 inside terminal units. Mode 2
    // adds the best splits of the positions mode 1 left. False for another
    // mode or when the span has no admissible split point. The parser keeps
    // the sentence for the tree texts: it must live as long as the trees.
    // False also for a span wider than kMaxSpanColumns.
    bool CreateBT(const BTSentence& sentence, int mode, int first, int last);
    // Two-layer build: the best splits of the span, and for each half its
    // best alternative trees, which are stored directly. With unitFlag no
    // split falls inside a unit.
    bool CreateBT_Simple(const BTSentence& sentence, bool unitFlag, int first, int last);
    // Appends a copy of the current tree to the stored trees.
    void AddTreeToTrees() { StoreTree(nodes_); }
    // Forgets the stored trees (their slots are reused).
    void ClearTrees() { treeCount_ = 0; }
    // Forgets every tree and the map, as for a new sentence.
    void Reset() {
        nodes_.clear();
        treeCount_ = 0;
        latticeMap.ClearBT2Lattice();
    }

    // Appends the bracketed text of a node of a stored tree; returns the
    // number of stored trees, 0 (writing nothing) for a number out of range.
    // With nodes but no stored tree it writes the current tree in square
    // brackets instead and returns 1. With the flag set the node's own text is
    // left out (current tree: its node number is written instead).
    int GetTree(int tree, int node, std::string& out, bool flag) const;

    // Numbers the internal nodes of the stored trees and maps them onto
    // their spans and columns (afresh each time).
    bool SetBT2LatticeInitInfo();
    // The first internal node over exactly first..last, or -1.
    int GetBTNode(int first, int last) const { return latticeMap.GetBTNode(first, last); }
    void ClearBT2Lattice() { latticeMap.ClearBT2Lattice(); }
    // Appends (a, b) to the map's second pair list; false when it is full.
    bool Add2BTIdentified(int a, int b) { return latticeMap.AddSecond(a, b); }
    // Nothing to set for a parser that takes its sentence per build.
    bool Set_Info() { return true; }
    bool SetCandidate() { return true; }
    // Every column may be split again.
    void ClearTag() { std::fill(marks_.begin(), marks_.end(), 0); }
    // Columns of the parent of node in the current tree; 0 for the root or a
    // node number out of range.
    int GetParentSize(int node) const;
    // Whether a split after column p is forbidden by the last build's marks.
    bool IsBlocked(int p) const { return p >= 0 && static_cast<size_t>(p) < marks_.size() && marks_[p]; }

    CBT2Lattice latticeMap;

    const BTNodes& CurrentTree() const { return nodes_; }
    int TreeCount() const { return treeCount_; }
    const BTNodes& StoredTree(int tree) const { return trees_[tree]; }

    // Score of a split at p of the span of positions f..t: five context
    // scores of the left, right and back-off models.
    float CompProbEx(int p, int f, int t) const;
    // The same score with the sentence around the span read too: a span of
    // more than three positions adds the scores of the context shapes (the
    // sentence before it, joined to the left part; the right part joined to
    // the sentence after it; the whole joined by boundary marks), each only
    // where the span does not reach that end of the sentence.
    float CompProb(int p, int f, int t) const;
    // The admissible positions of f..t scored, best first (CompareLMItem_0).
    std::vector<CLMItem> CmpLMItem(int f, int t) const;
    // The top-n search of one candidate over positions f..t of the last
    // build's sentence and marks: at each span the split of the requested
    // rank (r0 at the root, r1 at its right child, r2 at its left child, the
    // best deeper down; the best where a span has fewer splits), then its
    // left and right parts; kept receives the splits in pre-order. A rank at
    // or past the span's best-n count sets stop, which ends the search.
    void CompProbEx_TopN(int f, int t, int r0, int r1, int r2, int role, bool& stop, std::vector<CLMItem>& kept) const;

private:
    void StoreTree(const BTNodes& tree);
    bool SpanFits(const BTSentence& sentence, int first, int last) const;
    void SetTag_LatticeInit(int first, int last);
    // No split inside a unit (of every unit, or of terminal units only).
    void SetTag_LatticeUnit() { MarkUnits(false); }
    void SetTag_LatticeUnitEx() { MarkUnits(true); }
    void MarkUnits(bool terminalOnly);
    bool IsAdmissible(int p) const;
    // The simple build's layers: the sub-spans of the best splits of
    // first..last (false without any), and the alternative trees of one.
    bool CompProbEx_Simple_1Layer(int first, int last, std::vector<std::pair<int, int>>& halves) const;
    void CompProbEx_Simple_2Layer(int a, int b);
    // A new stored tree over first..last built from the items.
    void CompTreeVector_TopN(const std::vector<CLMItem>& items, int first, int last);
    void Split(int f, int t, std::vector<CLMItem>& kept) const;
    // Splits the newest node containing each item's position, from the root [first, last].
    static void CompTreeVector(const std::vector<CLMItem>& items, int first, int last, BTNodes& nodes);
    void NodeText(const BTNodes& nodes, int node, std::string& out, bool flag, bool stored) const;
    void LeafText(const CNode_BT& leaf, bool every, std::string& out, bool stored) const;

    const BTSentence* sentence_ = nullptr;
    BTNodes nodes_;
    std::vector<BTNodes> trees_;
    int treeCount_ = 0;
    std::vector<char> marks_;  // per column: 1 forbids a split after it
};

// Higher score first.
bool CompareLMItem_0(const CLMItem& a, const CLMItem& b);

// Best-n count of a span: 1 below 5 positions, 2 below 10, 3 below 20, else 4.
int GetNBest(int f, int t);

// Context scores of a split at p over positions f..t; modes 7 and 8 (left
// and right) and 3 (back-off) are the shapes the parser uses, kContextMode
// the shapes that also read the sentence before and after the span (0 where
// the span reaches that end). A model that is not loaded contributes 0.
constexpr int kContextMode = 9;
float CompBoundaryProb_L(const BTSentence& sentence, int p, int f, int t, int mode);
float CompBoundaryProb_R(const BTSentence& sentence, int p, int f, int t, int mode);
float CompBoundaryProb_LM(const BTSentence& sentence, int p, int f, int t, int mode);

// The parser's debug print switch, on at start.
extern bool g_IsOutDebug;
// Prints "\n<text> 0-" (flag set) or "<text> -1\n" while g_IsOutDebug is on.
void DebugJP(const char* text, bool flag);

}  // namespace zel
