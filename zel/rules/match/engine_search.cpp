// The depth-first steps of a matching attempt and their limits.
#include "zel/lattice/lattice.h"
#include "zel/rules/match/engine_search.h"
#include "zel/rules/match/engine.h"
#include "zel/rules/net/rule_net.h"

namespace zel {

MatchSearch::MatchSearch(CLattice& lattice, const CRuleNet& net, const MatchEntry& entry, const MatchLimits& limits)
    : MatchSearch(lattice, net, entry, limits, net.ParamsForAttempt(&lattice)) {}

MatchSearch::MatchSearch(CLattice& lattice, const CRuleNet& net, const MatchEntry& entry, const MatchLimits& limits,
                         const CRuleNet::AttemptParams& params)
    : forward(lists_->forward), backward(lists_->backward), lattice_(lattice), net_(net), entry_(entry),
      limits_(limits), params_(params.params), compiledConditions_(!params.reachConditions) {
    // Both graphs are reset to this network before any step adds a state.
    forward.Reset(&net);
    backward.Reset(&net);
    // Begin drops what was known of conditions for another network or lattice before any step
    // asks.
    if (compiledConditions_) lists_->conditionReach.Begin(net, lattice);
}

MatchSearch::~MatchSearch() = default;

std::vector<CMatchNode>& MatchSearch::StepCandidates() {
    // There is one list per recursion depth, grown the first time a depth is reached. A deeper
    // step therefore clears its own list, not the one its caller is still iterating.
    if (lists_->candidates.size() <= depth_) lists_->candidates.emplace_back();
    std::vector<CMatchNode>& candidates = lists_->candidates[depth_];
    candidates.clear();
    return candidates;
}

bool MatchSearch::SpanOf(UnitId id, int& from, int& to) const {
    if (id.second < 0) {
        // Example: (6,-2) spans columns 5..6.
        from = id.first + id.second + 1;
        to = id.first;
        return true;
    }
    CUnit* unit = lattice_.GetUnit(id);
    if (!unit) return false;
    from = unit->From;
    to = unit->To;
    return true;
}

bool MatchSearch::InsideBound(UnitId id) {
    if (limits_.Bound == kBoundSent) return true;
    if (id.first < 0 || id.first >= lattice_.columnCount || entry_.id.first < 0 ||
        entry_.id.first >= lattice_.columnCount) {
        return false;
    }
    const CCandidate& at = lattice_.columns[static_cast<size_t>(id.first)];
    const CCandidate& entryColumn = lattice_.columns[static_cast<size_t>(entry_.id.first)];
    switch (limits_.Bound) {
        case kBoundClause: return at.clauseNo == entryColumn.clauseNo;
        case kBoundChunk: return at.chunkNo == entryColumn.chunkNo;
        default: {
            CUnit* unit = lattice_.GetUnit(id);
            // Any other bound is the group bound: the unit must share GroupID with the entry unit.
            return unit && entry_.unit && IsShare(*unit, *entry_.unit, "GroupID");
        }
    }
}

bool MatchSearch::NextLimitsHold(UnitId unit, int from, int end, int to) {
    // Example: with entry.To = 3 and Dist 30, a state starting at column 40 fails, since 37 > 30.
    return end <= to && from - entry_.To <= limits_.Dist && InsideBound(unit);
}

bool MatchSearch::PrevLimitsHold(UnitId unit, int start, int end, int from) {
    return start >= from && entry_.From - end <= limits_.Dist && InsideBound(unit);
}

// A state's span is found once a step: nothing before its candidates are
// listed changes it, nor what the limits tell of it.
void MatchSearch::MatchRule_Next(CMatchNode s, bool add, int start, int to) {
    int from, end;
    if (!SpanOf(s.unit(), from, end) || !NextLimitsHold(s.unit(), from, end, to)) return;
    if (add) forward.AddOneMatch(s, true);
    // A state at the last column stops here unless its node is 0. Such a state still gets no
    // candidates, because NextCandidates finds no column after it.
    if (forward.stateCount > kMaxMatchStates || (end >= lattice_.columnCount - 1 && s.node != 0)) return;
    // The candidates live on the heap: the search may go 400 steps deep.
    std::vector<CMatchNode>& candidates = StepCandidates();
    // UnitAfterSteps reads this while the candidates are listed. Deeper steps overwrite it only
    // after the listing is done.
    currentState_ = s.self;
    currentBackward_ = false;
    NextCandidates(s, end, start, to, candidates);
    // All siblings enter the graph before any is extended, and they recurse with add false so that
    // none is added twice.
    for (CMatchNode& candidate : candidates) forward.AddOneMatch(candidate, true);
    ++depth_;
    for (const CMatchNode& candidate : candidates) MatchRule_Next(candidate, false, start, to);
    --depth_;
}

void MatchSearch::MatchRule_Prev(CMatchNode s, bool add, int from, int end) {
    int first, last;
    if (!SpanOf(s.unit(), first, last) || !PrevLimitsHold(s.unit(), first, last, from)) return;
    if (add) backward.AddOneMatch(s, false);
    // A span starting at column 0 has nothing before it.
    if (backward.stateCount > kMaxMatchStates || first <= 0) return;
    std::vector<CMatchNode>& candidates = StepCandidates();
    currentState_ = s.self;
    currentBackward_ = true;
    PrevCandidates(s, first, from, end, candidates);
    for (CMatchNode& candidate : candidates) backward.AddOneMatch(candidate, false);
    ++depth_;
    for (const CMatchNode& candidate : candidates) MatchRule_Prev(candidate, false, from, end);
    --depth_;
}

CUnit* MatchSearch::UnitAfterSteps(bool backwards, int steps) const {
    // The current state's index is followed in the graph the key names.
    return GetUnitbyBackTagInfoEx(lattice_, backwards ? backward : forward, currentState_, steps);
}

bool MatchSearch::Add(const CMatchNode& s, int node, UnitId unit, std::vector<CMatchNode>& out) {
    // Once the step holds kMaxStepCandidates, later successors are refused.
    if (static_cast<int>(out.size()) >= kMaxStepCandidates) return false;
    out.push_back({s.node, unit.first, unit.second, node, -1, s.self});
    return true;
}

std::string MatchSearch::Atom(int node) const {
    // Without an entry unit, the node's atom is used as stored.
    return entry_.unit ? TransferCW(params_, lattice_, *entry_.unit, net_.AtomOf(node)) : net_.AtomOf(node);
}

void MatchSearch::NextCandidates(const CMatchNode& s, int end, int start, int to, std::vector<CMatchNode>& out) {
    const int n = end + 1;
    if (n >= lattice_.columnCount) return;
    const RULE_NODE& node = net_.nodes[static_cast<size_t>(s.node)];
    // The order fixes the order of out and which kinds fill it first under the Add cap: tables,
    // then words, then conditions. Backwards it is words, conditions, tables.
    NextTables(s, n, to, out);
    NextWords(s, n, to, out);
    Conditions(s, node.next.attrs, true, start, to, out);
}

void MatchSearch::PrevCandidates(const CMatchNode& s, int first, int from, int end, std::vector<CMatchNode>& out) {
    const int p = first - 1;
    if (p < 0 || p >= lattice_.columnCount) return;
    const RULE_NODE& node = net_.nodes[static_cast<size_t>(s.node)];
    PrevWords(s, p, from, out);
    Conditions(s, node.prev.attrs, false, from, end, out);
    PrevTables(s, p, from, out);
}

}  // namespace zel
