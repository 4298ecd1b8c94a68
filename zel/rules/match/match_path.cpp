/*
 * Turns the end records of a forward and a backward match graph into complete matches in the
 * lattice's match path. GenerateMatchPath walks parent indexes from an end record's state back to
 * the first state, recording each state's unit, its node's tag and its atom. The merge functions
 * build the backward path in a separate list first, because the forward call resets
 * lattice.pathLength and writes straight into lattice.matchPath. The backward positions are then
 * appended after the forward ones, either for the single widest pair or for every pair, each pair
 * handed to an action.
 */
#include "zel/rules/match/match_path.h"

#include "zel/rules/net/rule_net.h"
#include "zel/rules/process/process_rule.h"

namespace zel {

namespace {

// From and To of a state's unit or span; a state whose unit is gone
// counts as column -1.
void SpanOfState(CLattice& lattice, const CMatchNode& state, int& from, int& to) {
    // Both stay -1 when a nonnegative index names a unit the lattice no longer has.
    from = to = -1;
    if (state.index < 0) {
        // For example, column 7 with index -3 gives from 5 and to 7.
        from = state.column + state.index + 1;
        to = state.column;
        return;
    }
    UnitId id = state.unit();
    if (CUnit* unit = lattice.GetUnit(id)) {
        from = unit->From;
        to = unit->To;
    }
}

// Joins: the forward path as made, then the backward positions from the
// one before the anchor out to the leftmost.
void AppendBackward(CLattice& lattice, const std::vector<CMatchNodeEx>& backward, int backwardLength) {
    // The last backward position is skipped, so a backward length of 0 or 1 appends nothing.
    for (int k = backwardLength - 2; k >= 0; --k) {
        // The path grows only when pathLength has reached its size; otherwise the entry there is
        // overwritten.
        if (lattice.matchPath.size() == static_cast<size_t>(lattice.pathLength)) lattice.matchPath.emplace_back();
        lattice.matchPath[static_cast<size_t>(lattice.pathLength++)] = backward[static_cast<size_t>(k)];
    }
}

// The backward completion's positions of the thread's last merge: their
// room and tag texts serve the next one, which mostly has as many.
// Reached through a function: a thread_local in a shared library costs a
// call wherever it is named.
[[gnu::noinline]] std::vector<CMatchNodeEx>& ThreadBackwardPath() {
    thread_local std::vector<CMatchNodeEx> path;
    return path;
}

}  // namespace

bool GenerateMatchPath(const CMatchNet& graph, const CMatchNode& end, std::vector<CMatchNodeEx>& path,
                       int& length, std::string* action) {
    // These failures leave length untouched.
    if (!graph.net || graph.net->atoms.empty()) return false;
    if (end.parent < 0 || end.parent >= graph.stateCount) return false;
    length = 0;
    // Parents always lie before their children, so the walk ends.
    for (int s = end.parent; s >= 0 && s < graph.stateCount; s = graph.states[static_cast<size_t>(s)].parent) {
        const CMatchNode& state = graph.states[static_cast<size_t>(s)];
        if (path.size() == static_cast<size_t>(length)) path.emplace_back();
        CMatchNodeEx& position = path[static_cast<size_t>(length++)];
        position.column = state.column;
        position.index = state.index;
        const bool known = state.node >= 0 && state.node < graph.net->nodeCount;
        // A state whose node lies outside the network gets node -1.
        position.node = known ? graph.net->nodes[static_cast<size_t>(state.node)].next.tag : -1;
        position.tag = graph.net->AtomOf(state.node);
        // A parent index not below the current one stops the walk, so the walk ends even where the
        // ordering does not hold.
        if (state.parent >= s) break;
    }
    // The action is only rewritten when the path is not empty; an all-blank atom gives an empty
    // action.
    if (action && length > 0) {
        const std::string& text = graph.net->AtomOf(end.node);
        size_t first = text.find_first_not_of(' ');
        if (first == std::string::npos)
            action->clear();
        else
            action->assign(text, first, std::string::npos);
    }
    return true;
}

bool MergeMatchNetMaxLen(CLattice& lattice, const CMatchNet& forward, const CMatchNet& backward,
                         std::string& action) {
    // On failure the lattice's path is left as it was.
    if (forward.endCount == 0 || backward.endCount == 0) return false;
    int best = 0, bestFrom = 0;
    for (int k = 0; k < backward.endCount; ++k) {
        int from, to;
        SpanOfState(lattice, backward.states[static_cast<size_t>(backward.ends[static_cast<size_t>(k)].parent)], from, to);
        // The strict comparison keeps the earliest record on ties.
        if (k == 0 || from < bestFrom) {
            best = k;
            bestFrom = from;
        }
    }
    int right = 0, rightTo = 0;
    for (int k = 0; k < forward.endCount; ++k) {
        int from, to;
        SpanOfState(lattice, forward.states[static_cast<size_t>(forward.ends[static_cast<size_t>(k)].parent)], from, to);
        if (k == 0 || to > rightTo) {
            right = k;
            rightTo = to;
        }
    }
    // GenerateMatchPath overwrites the first leftLength entries of this list, so their strings
    // keep their capacity.
    std::vector<CMatchNodeEx>& left = ThreadBackwardPath();
    int leftLength = 0;
    GenerateMatchPath(backward, backward.ends[static_cast<size_t>(best)], left, leftLength, nullptr);
    lattice.pathLength = 0;
    // The forward path is built second, because this call resets pathLength and writes into the
    // lattice's path directly.
    GenerateMatchPath(forward, forward.ends[static_cast<size_t>(right)], lattice.matchPath, lattice.pathLength, &action);
    AppendBackward(lattice, left, leftLength);
    return true;
}

void MergeMatchNetCandidate(CLattice& lattice, const CMatchNet& forward, const CMatchNet& backward,
                            const MatchAction& act) {
    if (forward.endCount == 0 || backward.endCount == 0) return;
    // Each backward path is made once and joined with every forward one, so 2 backward and 3
    // forward records run 6 actions.
    std::vector<CMatchNodeEx> left;
    std::string action;
    for (int b = 0; b < backward.endCount; ++b) {
        int leftLength = 0;
        GenerateMatchPath(backward, backward.ends[static_cast<size_t>(b)], left, leftLength, nullptr);
        action.clear();
        for (int f = 0; f < forward.endCount; ++f) {
            // Each pair rebuilds the lattice path from position 0, so the action sees only that
            // pair.
            lattice.pathLength = 0;
            GenerateMatchPath(forward, forward.ends[static_cast<size_t>(f)], lattice.matchPath, lattice.pathLength,
                              &action);
            AppendBackward(lattice, left, leftLength);
            // With an empty act the paths are only built.
            if (act) act(lattice, action);
        }
    }
}

bool MergeMatchNetCandidateEx(CLattice& lattice, CRuleNet& net, const CMatchNet& forward, const CMatchNet& backward,
                              char* buffer, int size, int& counter) {
    const ActionTarget target{net, false, buffer, size, counter};
    MergeMatchNetCandidate(lattice, forward, backward, RuleAction(target));
    return true;
}

}  // namespace zel
