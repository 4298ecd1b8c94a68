// Bracketed text of the trees: "(" ")" for stored trees, "[" "]" for the
// current one.
#include <cstdio>

#include "zel/models/bt_parser.h"

namespace zel {
namespace {

std::string ColumnsText(const BTSentence& sentence, const CNode_BT& node) {
    std::string text;
    // A node's text is its columns' texts joined, first..last inclusive.
    for (int c = node.first; c <= node.last; ++c) text += sentence.ColumnText(c);
    return text;
}

}  // namespace

void CBT::LeafText(const CNode_BT& leaf, bool every, std::string& out, bool stored) const {
    out += stored ? '(' : '[';
    out += ColumnsText(*sentence_, leaf);
    // NodeText passes true here only for a second child.
    sentence_->AppendWordTags(leaf.first, leaf.last, every, out);
    out += stored ? ')' : ']';
}

void CBT::NodeText(const BTNodes& nodes, int node, std::string& out, bool flag, bool stored) const {
    const CNode_BT& n = nodes[node];
    // Leaves write nothing here. Their parent writes each leaf through LeafText after recursing,
    // so every leaf is bracketed once.
    if (n.IsLeaf()) return;
    out += stored ? '(' : '[';
    // With flag set, a stored tree writes bare brackets and the current tree writes its node
    // number, as in "[0[1…]…]".
    if (!flag)
        out += ColumnsText(*sentence_, n);
    else if (!stored)
        out += std::to_string(node);
    const int children[] = {n.firstChild, n.secondChild};
    for (int i = 0; i < 2; ++i) {
        if (children[i] < 0) continue;
        NodeText(nodes, children[i], out, flag, stored);
        if (nodes[children[i]].IsLeaf()) LeafText(nodes[children[i]], i == 1, out, stored);
    }
    out += stored ? ')' : ']';
}

int CBT::GetTree(int tree, int node, std::string& out, bool flag) const {
    if (!sentence_) return 0;
    // The current tree is written only while no tree is stored. Once AddTreeToTrees stores one,
    // look-ups go to the stored trees.
    if (treeCount_ == 0 && !nodes_.empty()) {
        if (node < 0 || node >= static_cast<int>(nodes_.size())) return 0;
        NodeText(nodes_, node, out, flag, false);
        return 1;
    }
    if (tree < 0 || tree >= treeCount_ || node < 0 || node >= static_cast<int>(trees_[tree].size())) return 0;
    NodeText(trees_[tree], node, out, flag, true);
    // Returns how many trees are stored, whatever tree was written.
    return treeCount_;
}

bool g_IsOutDebug = true;

void DebugJP(const char* text, bool flag) {
    if (!g_IsOutDebug) return;
    // A null text prints as empty.
    std::printf(flag ? "\n%s 0-" : "%s -1\n", text ? text : "");
}

bool CNode_BT::IsSatisfy(const std::string& tag) const { return std::find(tags.begin(), tags.end(), tag) != tags.end(); }

bool CNode_BT::IsOK(const std::string& expression) const {
    const bool every = expression.find('&') != std::string::npos;
    if (!every && expression.find('|') == std::string::npos) return IsSatisfy(expression);
    const char separator = every ? '&' : '|';
    size_t start = 0;
    // With '&' present, any '|' is part of a tag text. Empty parts, as in "a&&b", are skipped.
    while (start <= expression.size()) {
        const size_t end = std::min(expression.find(separator, start), expression.size());
        if (end > start) {
            // For "x&y", a missing x returns false; for "x|y", a present x returns true.
            if (IsSatisfy(expression.substr(start, end - start)) != every) return !every;
        }
        start = end + 1;
    }
    return every;
}

int CBT::GetParentSize(int node) const {
    if (node < 0 || static_cast<size_t>(node) >= nodes_.size()) return 0;
    const int parent = nodes_[static_cast<size_t>(node)].parent;
    if (parent < 0 || static_cast<size_t>(parent) >= nodes_.size()) return 0;
    const CNode_BT& above = nodes_[static_cast<size_t>(parent)];
    // A parent over columns 2..5 gives 4.
    return above.last - above.first + 1;
}

}  // namespace zel
