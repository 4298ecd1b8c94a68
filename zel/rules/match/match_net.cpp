/*
 * Builds the match graphs and the candidates of a search step. AddOneMatch appends a state and
 * adds end records when its network node has a return successor (forward) or a start predecessor
 * (backward). Add2Match fills one candidate slot, and the GetUnitbyBackTagInfo functions walk
 * parent indexes back to a state's unit.
 */
#include "zel/rules/match/match_net.h"

#include "zel/lattice/lattice.h"
#include "zel/rules/net/rule_net.h"

namespace zel {

void CMatchNet::Reset(const CRuleNet* network) {
    // Only the counts are zeroed, so states and ends keep their storage and later appends
    // overwrite the old slots.
    stateCount = endCount = 0;
    net = network;
}

void CMatchNet::AddEnd(const CMatchNode& state, int completing) {
    if (ends.size() == static_cast<size_t>(endCount)) ends.emplace_back();
    // The record's parent field holds the completing state's index, which GenerateMatchPath
    // follows back.
    ends[static_cast<size_t>(endCount++)] = {state.node, -1, -1, completing, -1, state.self};
}

int CMatchNet::AddOneMatch(CMatchNode& state, bool forward) {
    if (states.size() == static_cast<size_t>(stateCount)) states.emplace_back();
    // The caller's state learns its index only if it had none, but the stored copy always gets
    // stateCount.
    if (state.self < 0) state.self = stateCount;
    CMatchNode& slot = states[static_cast<size_t>(stateCount)];
    slot = state;
    slot.self = stateCount++;
    // End records are added only when the graph is bound to a network and the node index is in
    // range.
    if (net && state.node >= 0 && state.node < net->nodeCount) {
        const RULE_NODE& node = net->nodes[static_cast<size_t>(state.node)];
        const std::vector<int32_t>& ends_of = forward ? node.next.others : node.prev.starts;
        const int endType = forward ? Return : ENTER;
        for (int32_t completing : ends_of) {
            if (net->nodes[static_cast<size_t>(completing)].next.type == endType) AddEnd(slot, completing);
        }
    }
    return slot.self;
}

CUnit* GetUnitbyBackTagInfoEx(CLattice& lattice, const CMatchNet& graph, int state, int steps) {
    if (state < 0 || state >= graph.stateCount) return nullptr;
    for (int k = 0; k < steps; ++k) {
        // For example, steps 2 from a state whose parent is 3, where state 3's parent is -1,
        // returns null.
        state = graph.states[static_cast<size_t>(state)].parent;
        if (state < 0 || state >= graph.stateCount) return nullptr;
    }
    UnitId id = graph.states[static_cast<size_t>(state)].unit();
    return lattice.GetUnit(id);
}

CUnit* GetUnitbyBackTagInfo(CLattice& lattice, const CMatchNet& graph, int index) {
    return GetUnitbyBackTagInfoEx(lattice, graph, index, 0);
}

bool Add2Match(const CUnit& unit, std::vector<CMatchNode>& slots, int& count, int node, int span, int fromNode,
               int parent) {
    // The 40th call of a step returns false and fills nothing, which tells the caller to stop
    // collecting.
    if (count < 0 || count >= kMaxStepCandidates) return false;
    if (slots.size() <= static_cast<size_t>(count)) slots.resize(static_cast<size_t>(count) + 1);
    CMatchNode& slot = slots[static_cast<size_t>(count)];
    // A nonzero span is stored as the index, with the unit's To as the column, so a negative span
    // -L names the L characters ending there.
    slot.column = span != 0 ? unit.To : unit.id.first;
    slot.index = span != 0 ? span : unit.id.second;
    slot.node = node;
    slot.from = fromNode;
    slot.parent = parent;
    ++count;
    return true;
}

}  // namespace zel
