/*
 * Builds a binary bracketing tree over a span of a sentence by splitting it at scored boundary
 * positions. Position p splits between columns p and p+1, so a span first..last has positions
 * first..last-1. CreateBT sets sentence_ and marks_ (positions barred from splitting), and the
 * scoring helpers read both. Split keeps the best admissible position of each sub-span in
 * pre-order, mode 2 adds a top-n pass, and CompTreeVector turns the kept positions into nodes_.
 * StoreTree copies a tree into trees_.
 */
#include "zel/models/bt_parser.h"

#include <algorithm>
#include <utility>

#include "zel/models/bt_chars.h"

namespace zel {

// Up to 4 candidates by width: f=2, t=13 is width 11 and gives 3.
int GetNBest(int f, int t) {
    const int width = t - f;
    return width < 5 ? 1 : width < 10 ? 2 : width < 20 ? 3 : 4;
}

// The span must lie inside the sentence, end below kMaxNodes and be narrower than kMaxSpanColumns.
bool CBT::SpanFits(const BTSentence& sentence, int first, int last) const {
    return first >= 0 && first <= last && last < sentence.ColumnCount() && last < kMaxNodes &&
           last - first < kMaxSpanColumns;
}

// Runs of one-byte text, digits, letters and symbols are not split.
void CBT::SetTag_LatticeInit(int first, int last) {
    marks_.assign(static_cast<size_t>(sentence_->ColumnCount()), 0);
    // Columns 4 and 5 both being run characters mark position 4, so the run is never split there.
    for (int p = std::max(first, 1); p <= last; ++p)
        if (IsBTRunChar(sentence_->NormalChar(p)) && IsBTRunChar(sentence_->NormalChar(p - 1))) marks_[p - 1] = 1;
}

void CBT::MarkUnits(bool terminalOnly) {
    const int columns = sentence_->ColumnCount();
    marks_.assign(static_cast<size_t>(columns), 0);
    std::vector<std::pair<int, int>> spans;
    sentence_->UnitSpans(terminalOnly, spans);
    for (const auto& [from, to] : spans)
        for (int p = std::max(from, 0); p < std::min(to, columns); ++p) marks_[p] = 1;
}

bool CBT::IsAdmissible(int p) const {
    if (marks_[p]) return false;
    const char* c = sentence_->NormalChar(p);
    // Reads column p+1, so p must be below the last column; Split passes positions only up to
    // last-1.
    const char* n = sentence_->NormalChar(p + 1);
    if (IsBTPunctuation(c) && IsBTPunctuation(n)) return false;
    // Keeps digit runs and forms like 3.14 whole.
    if (IsBTDigit(c) && (IsBTDigit(n) || IsBTFullStop(n))) return false;
    return !(IsBTFullStop(c) && IsBTDigit(n));
}

float CBT::CompProbEx(int p, int f, int t) const {
    // An empty or reversed span scores -48.
    if (t <= f) return -48.0f;
    const BTSentence& s = *sentence_;
    float score = CompBoundaryProb_L(s, p, f, t, 7);
    score += CompBoundaryProb_L(s, p, f, t, 8);
    score += CompBoundaryProb_R(s, p, f, t, 8);
    score += CompBoundaryProb_R(s, p, f, t, 7);
    score += CompBoundaryProb_LM(s, p, f, t, 3);
    return score;
}

float CBT::CompProb(int p, int f, int t) const {
    float score = CompProbEx(p, f, t);
    // Spans of three columns or fewer get only the base score.
    if (t - f + 1 <= 3) return score;
    const BTSentence& s = *sentence_;
    score += CompBoundaryProb_L(s, p, f, t, kContextMode);
    score += CompBoundaryProb_R(s, p, f, t, kContextMode);
    score += CompBoundaryProb_LM(s, p, f, t, kContextMode);
    return score;
}

// Admissible positions of f..t, best first; equal scores keep column order.
bool CompareLMItem_0(const CLMItem& a, const CLMItem& b) { return a.score > b.score; }

std::vector<CLMItem> CBT::CmpLMItem(int f, int t) const {
    std::vector<CLMItem> items;
    for (int p = f; p <= t; ++p)
        if (IsAdmissible(p)) items.push_back({CompProbEx(p, f, t), static_cast<int16_t>(p)});
    std::stable_sort(items.begin(), items.end(), CompareLMItem_0);
    return items;
}

void CBT::CompProbEx_TopN(int f, int t, int r0, int r1, int r2, int role, bool& stop,
                          std::vector<CLMItem>& kept) const {
    if (stop || f > t) return;
    // Role 0 is the whole span, 2 its left side, 1 its right side; deeper levels get -1, which
    // takes rank 0. A rank at or past the span's n-best sets stop and ends the whole search.
    const int rank = role == 0 ? r0 : role == 1 ? r1 : role == 2 ? r2 : 0;
    if (rank >= GetNBest(f, t)) {
        stop = true;
        return;
    }
    const std::vector<CLMItem> items = CmpLMItem(f, t);
    if (items.empty()) return;
    // A rank past the candidates falls back to the best one.
    const CLMItem chosen = items[static_cast<size_t>(rank) < items.size() ? static_cast<size_t>(rank) : 0];
    kept.push_back(chosen);
    CompProbEx_TopN(f, chosen.position - 1, r0, r1, r2, role == 0 ? 2 : -1, stop, kept);
    CompProbEx_TopN(chosen.position + 1, t, r0, r1, r2, role == 0 ? 1 : -1, stop, kept);
}

// The best split of f..t, then those of its left side, then those of its
// right side: the splits in pre-order. A stack instead of recursion keeps
// long unbalanced spans off the call stack.
void CBT::Split(int f, int t, std::vector<CLMItem>& kept) const {
    std::vector<std::pair<int, int>> spans = {{f, t}};
    while (!spans.empty()) {
        const auto [from, to] = spans.back();
        spans.pop_back();
        if (from > to) continue;
        const std::vector<CLMItem> items = CmpLMItem(from, to);
        if (items.empty()) continue;
        const int p = items.front().position;
        kept.push_back(items.front());
        spans.emplace_back(p + 1, to);
        // The right side is pushed first so the left side pops first, keeping pre-order.
        spans.emplace_back(from, p - 1);
    }
}

void CBT::CompTreeVector(const std::vector<CLMItem>& items, int first, int last, BTNodes& nodes) {
    nodes.clear();
    CNode_BT root;
    root.first = static_cast<int16_t>(first);
    root.last = static_cast<int16_t>(last);
    nodes.push_back(root);
    for (const CLMItem& item : items) {
        // Stops once the two new children would pass kMaxNodes.
        if (static_cast<int>(nodes.size()) + 2 > kMaxNodes) break;
        const int p = item.position;
        int target = static_cast<int>(nodes.size()) - 1;
        while (target >= 0 && !(nodes[target].first <= p && p < nodes[target].last)) --target;
        // A position already split on finds the node split there, which is not a leaf, so
        // duplicates are skipped.
        if (target < 0 || !nodes[target].IsLeaf()) continue;
        CNode_BT left, right;
        left.parent = right.parent = static_cast<int16_t>(target);
        left.depth = right.depth = nodes[target].depth + 1;
        left.first = nodes[target].first;
        left.last = static_cast<int16_t>(p);
        right.first = static_cast<int16_t>(p + 1);
        right.last = nodes[target].last;
        nodes[target].firstChild = static_cast<int16_t>(nodes.size());
        nodes[target].secondChild = static_cast<int16_t>(nodes.size() + 1);
        nodes.push_back(left);
        nodes.push_back(right);
    }
}

bool CBT::CreateBT(const BTSentence& sentence, int mode, int first, int last) {
    if (mode < 0 || mode > 3 || !SpanFits(sentence, first, last)) return false;
    sentence_ = &sentence;
    if (mode == 0)
        SetTag_LatticeInit(first, last);
    else if (mode == 3)
        SetTag_LatticeUnitEx();
    else
        SetTag_LatticeUnit();
    std::vector<CLMItem> kept;
    // last-1, because the positions are boundaries between columns.
    Split(first, last - 1, kept);
    if (kept.empty()) return false;
    if (mode == 2) {
        // The top-n search of the first candidate takes the best split at
        // every level (rank 0 throughout), over the positions not yet kept.
        SetTag_LatticeUnit();
        // Marking the kept positions makes the top-n pass choose among other positions only.
        for (const CLMItem& item : kept) marks_[item.position] = 1;
        bool stop = false;
        CompProbEx_TopN(first, last - 1, 0, 0, 0, 0, stop, kept);
    }
    for (const CLMItem& item : kept) marks_[item.position] = 0;
    CompTreeVector(kept, first, last, nodes_);
    return true;
}

void CBT::StoreTree(const BTNodes& tree) {
    // Overwrites an existing slot while treeCount_ is below trees_.size(), else appends.
    if (treeCount_ < static_cast<int>(trees_.size()))
        trees_[treeCount_] = tree;
    else
        trees_.push_back(tree);
    ++treeCount_;
}

}  // namespace zel
