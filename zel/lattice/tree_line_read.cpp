// Reading one tree line into the node tree: classification, splitting one
// bracket into its head and children, and the expansion of the children.
#include <cstring>
#include <utility>

#include "zel/lattice/gbk_step.h"
#include "zel/lattice/tree_line.h"

namespace zel {

namespace {

// Only single-byte characters reach this test, because Tokens checks that a character is one byte
// wide before calling it.
bool IsSeparator(char c) { return c == '\t' || c == ' ' || c == ',' || c == '/' || c == ';' || c == '|'; }

// Kind 1 means square brackets; any other kind, including the 2 that IsTreeLine sets, means round
// ones.
char OpenOf(int kind) { return kind == 1 ? '[' : '('; }
char CloseOf(int kind) { return kind == 1 ? ']' : ')'; }

// Tokens of a text cut at the separators; two-byte characters stay whole.
std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::string token;
    for (const char* p = text.c_str(); *p;) {
        const size_t n = GbkCharBytes(p);
        // A zero width from GbkCharBytes ends the walk, but the token gathered so far is still
        // pushed after the loop.
        if (n == 0) break;
        // A run of separators ends at most one token, and an empty token is never kept, so "NP/ x"
        // gives "NP" and "x".
        if (n == 1 && IsSeparator(*p)) {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token.append(p, n);
        }
        p += n;
    }
    if (!token.empty()) tokens.push_back(token);
    return tokens;
}

// The head text without the blanks and tabs around it: a label names a
// relation and is compared with tags.
std::string Trimmed(const std::string& text) {
    // Only blanks and tabs are removed and other separators stay, so the head "  NP 1 " gives "NP
    // 1".
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Each bracket of the children text that closes level becomes one child text.
std::vector<std::string> ChildTexts(const std::string& children, char open, char close) {
    std::vector<std::string> texts;
    std::string gathered;
    // The counts run over the whole text and are never reset, so a child ends wherever the closes
    // so far equal the opens so far; "[a[b]][c]" gives "[a[b]]" at the fourth bracket and "[c]" at
    // the sixth.
    int opens = 0, closes = 0;
    for (const char* p = children.c_str(); *p;) {
        const size_t n = GbkCharBytes(p);
        if (n == 0) break;
        // Text between brackets is kept with the next child, and text after the last balanced
        // close is dropped: " [a] x" gives only " [a]".
        gathered.append(p, n);
        if (n == 1 && *p == open) ++opens;
        if (n == 1 && *p == close && ++closes == opens) {
            texts.push_back(gathered);
            gathered.clear();
        }
        p += n;
    }
    return texts;
}

}  // namespace

bool isDigital(const char* text) {
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// The kind passed in is overwritten: it becomes 2 unless the square brackets decide the line.
bool IsTreeLine(const char* line, int& kind) {
    kind = 2;
    int squares = 0, squareDepth = 0, parens = 0, parenDepth = 0;
    for (const char* p = line; *p;) {
        const size_t n = GbkCharBytes(p);
        if (n == 0) break;
        if (n == 1) {
            const char c = *p;
            const bool bracket = c == '[' || c == ']' || c == '(' || c == ')';
            // A bracket followed directly by '/' rejects the whole line, whatever the balance.
            if (bracket && p[1] == '/') return false;
            if (c == '[' || c == ']') {
                ++squares;
                squareDepth += c == '[' ? 1 : -1;
            } else if (c == '(' || c == ')') {
                ++parens;
                parenDepth += c == '(' ? 1 : -1;
            }
        }
        p += n;
    }
    // Square brackets win when they end at depth zero and number at least four, as in "[NP[a]]";
    // otherwise the round brackets are tested the same way, and kind stays 2 when false is
    // returned.
    if (squareDepth == 0 && squares >= 4) {
        kind = 1;
        return true;
    }
    return parenDepth == 0 && parens >= 4;
}

// NewTreeNode calls this after copying an item, then sets number itself.
void CTreeItem::ResetLayout() {
    from = to = -1;
    unitColumn = unitIndex = -1;
    number = -1;
    normText.clear();
}

bool CTreeItem::SetTreeItem(const std::string& head, const std::string& children, int bracketKind) {
    headTokens.clear();
    childTexts.clear();
    // With no inner bracket the item is a leaf, and its head holds both the word and the tag in
    // the order its bracket kind uses.
    if (children.empty()) {
        if (head.size() >= kTreeLineSize) return false;
        const std::vector<std::string> tokens = Tokens(head);
        // Round brackets put the tag first: "(NN cat)" gives label NN and word cat.
        if (bracketKind != 1) return SetTagBracket_Left(tokens);
        // "[word/tag]": the tag stands last, the token before it is the word.
        label = tokens.empty() ? "" : tokens.back();
        word = tokens.size() < 2 ? "" : tokens[tokens.size() - 2];
        kind = kTreeWord;
        // A square leaf with a single token, such as "[cat]", takes that token as the label and
        // fails for want of a word.
        return !word.empty();
    }
    // With children, the label is the whole trimmed head, separators included, while headTokens
    // holds its pieces and word keeps the raw children text.
    label = Trimmed(head);
    word = children;
    childTexts = ChildTexts(children, OpenOf(bracketKind), CloseOf(bracketKind));
    // An all-digit head token is stored as "PR": the head "NP 1" gives headTokens NP and PR.
    for (std::string& token : Tokens(head)) headTokens.push_back(isDigital(token.c_str()) ? "PR" : std::move(token));
    // An item is a word only when it has head tokens and no balanced child bracket; an empty head
    // always gives a phrase, so "[[a/n][b/v]]" still expands.
    kind = !headTokens.empty() && childTexts.empty() ? kTreeWord : kTreePhrase;
    return true;
}

// The last token is the word and the one before it is the label; a single token becomes the word
// with an empty label, so the call fails only when there is no token.
bool CTreeItem::SetTagBracket_Left(const std::vector<std::string>& tokens) {
    headTokens.clear();
    childTexts.clear();
    label = tokens.size() < 2 ? "" : tokens[tokens.size() - 2];
    word = tokens.empty() ? "" : tokens.back();
    kind = kTreeWord;
    return !word.empty();
}

bool CTreeItem::SetTreeItem(const std::string& tag, const std::string& leafWord) {
    // An empty word, or one of kTreeLineSize bytes or more, is refused before the item is touched.
    if (leafWord.empty() || leafWord.size() >= kTreeLineSize) return false;
    label = tag;
    word = leafWord;
    headTokens.clear();
    childTexts.clear();
    kind = kTreeWord;
    return true;
}

// Characters inside the bracket before its first inner bracket are the
// head; everything from the first inner bracket up to the close of the
// outer one is the children text. The walk ends with the outer bracket.
bool CQAVTree::SplitNodeItem_Tree(const std::string& text, char open, char close) {
    std::string head, children;
    int opens = 0, closes = 0;
    // Characters before the outer open bracket are skipped, since opens is still zero there.
    for (const char* p = text.c_str(); *p;) {
        const size_t n = GbkCharBytes(p);
        if (n == 0) break;
        const bool isOpen = n == 1 && *p == open;
        const bool isClose = n == 1 && *p == close;
        if (isOpen) ++opens;
        // closes is counted only at close brackets, and the walk stops when it matches opens: "[NP
        // 1[a/n][b/v]]" gives head "NP 1" and children "[a/n][b/v]", without the outer brackets.
        if (isClose && ++closes == opens) break;
        if (opens >= 2)
            children.append(p, n);
        else if (opens == 1 && !isOpen && !isClose)
            head.append(p, n);
        p += n;
    }
    // items_[0] is the single scratch slot that every split writes and NewTreeNode reads, so each
    // NewTreeNode call must come right after its split.
    if (items_.empty()) items_.emplace_back();
    items_[0] = CTreeItem();
    return items_[0].SetTreeItem(head, children, open == '[' ? 1 : 2);
}

bool CQAVTree::SplitNodeItem(const std::string& text, int kind) {
    return SplitNodeItem_Tree(text, OpenOf(kind), CloseOf(kind));
}

// Top-level nodes are linked through next and prev; the first one added becomes firstTop_.
void CQAVTree::Add2List(CTreeNode* node) {
    if (lastTop_) {
        lastTop_->next = node;
        node->prev = lastTop_;
    } else {
        firstTop_ = node;
    }
    lastTop_ = node;
}

CTreeNode* CQAVTree::NewTreeNode() {
    // The pool grows by one node only when every pooled node is in use; Clear resets nodeCount_
    // but keeps the pool, so later reads reuse the same objects at the same addresses.
    if (pool_.size() <= static_cast<size_t>(nodeCount_)) pool_.push_back(std::make_unique<CTreeNode>());
    CTreeNode* node = pool_[static_cast<size_t>(nodeCount_)].get();
    const CTreeItem& item = items_[0];
    *node = CTreeNode();
    if (item.kind == kTreeWord) {
        // A word item is rebuilt through the leaf setter, which checks the word; on failure
        // nodeCount_ is not advanced, so the next call takes the same slot.
        if (!node->SetTreeItem(item.label, item.word)) return nullptr;
    } else {
        // A phrase copies the whole item into the node's item part, head tokens and child texts
        // included.
        static_cast<CTreeItem&>(*node) = item;
    }
    node->ResetLayout();
    // Numbers follow creation order and match pool positions, which Node relies on.
    node->number = nodeCount_++;
    node->tree = this;
    return node;
}

// Children are numbered one sibling group at a time; the inner children
// are then expanded in order, each to its full depth before the next. A
// stack keeps deep trees off the call stack.
bool CQAVTree::CreateTree(CTreeNode* root, int kind) {
    std::vector<CTreeNode*> pending = {root};
    while (!pending.empty()) {
        CTreeNode* node = pending.back();
        pending.pop_back();
        std::vector<CTreeNode*> children;
        // Each child text is split into items_[0] and turned into a node at once, before the next
        // split overwrites the slot.
        for (const std::string& text : node->childTexts) {
            // A failed split or node ends the build with false, and the nodes already made stay
            // linked in.
            if (!SplitNodeItem(text, kind)) return false;
            CTreeNode* child = NewTreeNode();
            if (!child) return false;
            child->parent = node;
            if (!children.empty()) {
                children.back()->next = child;
                child->prev = children.back();
            }
            children.push_back(child);
        }
        if (children.empty()) continue;
        node->firstChild = children.front();
        // One child is only; two are first and last; three are first, middle and last.
        for (size_t k = 0; k < children.size(); ++k)
            children[k]->place = children.size() == 1 ? kPlaceOnly
                                 : k == 0             ? kPlaceFirst
                                 : k + 1 == children.size() ? kPlaceLast
                                                            : kPlaceMiddle;
        // Phrase children are pushed in reverse so the first is popped first: a root with phrase
        // children A and B numbers them 1 and 2, numbers A's children from 3, and numbers B's
        // children only after all of A's subtree.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if ((*it)->kind == kTreePhrase) pending.push_back(*it);
    }
    return true;
}

// The tree is emptied for the next read, but pool_ is kept so the pooled nodes are reused.
void CQAVTree::Clear() {
    nodeCount_ = 0;
    items_.clear();
    leaves_.clear();
    rawText_.clear();
    normText_.clear();
    line_.clear();
    spans_.clear();
    firstTop_ = lastTop_ = nullptr;
}

bool CQAVTree::ReadTree(const char* line, int kind) {
    Clear();
    // Clear runs first, so a refused line leaves an empty tree; a line longer than kTreeLineSize
    // is refused, while one of exactly that length is read.
    if (!line || std::strlen(line) > kTreeLineSize) return false;
    line_ = line;
    int detected = kind;
    // The kind passed in is only a starting value that IsTreeLine always overwrites, and the kind
    // it finds chooses the brackets for the top split.
    if (!IsTreeLine(line, detected)) return false;
    if (!SplitNodeItem(line_, detected)) return false;
    CTreeNode* top = NewTreeNode();
    if (!top) return false;
    Add2List(top);
    // A word at the top needs no expansion; only a phrase is expanded below it.
    return top->kind != kTreePhrase || CreateTree(top, kind);
}

// Unlike Clear, this also releases the pooled nodes, so every pointer from Node or from the top
// list becomes invalid.
void CQAVTree::FreeQAVTree() {
    Clear();
    pool_.clear();
}

CTreeNode* CQAVTree::Node(int number) const {
    // A number at or above nodeCount_ gives nullptr even when the pool still holds an older node
    // at that position.
    return number >= 0 && number < nodeCount_ ? pool_[static_cast<size_t>(number)].get() : nullptr;
}

int CQAVTree::GetFromTo2ID(int from, int to) const {
    const auto found = spans_.find(GenerateFromTo(from, to));
    // Gives -1 when no span is recorded under the key built from from and to.
    return found == spans_.end() ? -1 : found->second;
}

}  // namespace zel
