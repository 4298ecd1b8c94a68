/*
 * Looks up names in a finite-state transducer held as words in an FSTIndex, read backward from its
 * last word, and collects the summed outputs of every name that begins with each requested name.
 * GetFSTCandidateDoc splits the names. For each one, GetExactArc follows its bytes from the root
 * and seeds one of two frontier lists with the node reached. FindPrefixArcs then calls
 * GetLayerArcs until both lists are empty, with each call emptying one list into the other, one
 * layer at a time. Values collect in m_Values up to kMaxValues and are not cleared between names.
 * FSTSearchInit sets the frontier reserve before any look-up.
 */
#include "qav/fulltext/search/fst_search.h"

#include <ctime>

#include "qav/fulltext/format/fst_arc_flags.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace {
constexpr uint32_t kDefaultReserve = 102400;
}  // namespace

bool FSTSearch::FSTSearchInit(uint32_t reserve) {
    // A reserve of 0 means the default of 102,400 entries per frontier list.
    m_nReserve = reserve == 0 ? kDefaultReserve : reserve;
    // The values grow as a name look-up finds them: most queries look up no
    // name, and room for the most values would move the heap's top past
    // pages that the rest of the query then touches fresh.
    return true;
}

void FSTSearch::FSTSearchExit() {
    // Swapping with empty vectors releases the capacity, which clear would keep.
    std::vector<uint64_t>().swap(m_Values);
    std::vector<std::pair<uint32_t, int64_t>>().swap(m_ListA);
    std::vector<std::pair<uint32_t, int64_t>>().swap(m_ListB);
    m_nReserve = 0;
}

bool FSTSearch::Unserialize(const FSTIndex& fst, uint32_t p, Edge* edge) {
    *edge = Edge();
    // An arc needs at least its flags word at p and its label word at p − 1.
    if (p < 2 || p >= fst.m_nByteLength) return false;
    const uint32_t flags = fst.Word(p);
    edge->label = static_cast<uint8_t>(fst.Word(p - 1));
    edge->final = flags & fst_arc::kFinal;
    edge->leaf = flags & fst_arc::kLeaf;
    edge->last = flags & fst_arc::kLast;
    // The arc's optional words lie below the label in this order: final output, output, then
    // target unless kTargetBelow is set. A wide value takes two words, low then high. For example,
    // flags at 10 with only a narrow output give label 9, output 8, target 7 and next 6.
    int64_t q = static_cast<int64_t>(p) - 2;
    auto take = [&](bool wide, uint64_t* value) {
        if (q < static_cast<int64_t>(wide ? 1 : 0)) return false;
        *value = fst.Word(static_cast<size_t>(q--));
        if (wide) *value |= static_cast<uint64_t>(fst.Word(static_cast<size_t>(q--))) << 32;
        return true;
    };
    if ((flags & fst_arc::kFinalOutput) && !take(flags & fst_arc::kWideFinalOutput, &edge->finalOutput)) return false;
    if ((flags & fst_arc::kOutput) && !take(flags & fst_arc::kWideOutput, &edge->output)) return false;
    if (!(flags & fst_arc::kTargetBelow)) {
        uint64_t target = 0;
        if (!take(false, &target)) return false;
        edge->target = static_cast<uint32_t>(target);
    }
    if (q < 0) q = 0;
    edge->next = static_cast<uint32_t>(q);
    // With kTargetBelow, the target node starts right below this arc's words, the same position as
    // next.
    if (flags & fst_arc::kTargetBelow) edge->target = edge->next;
    return true;
}

std::vector<std::pair<uint32_t, int64_t>>* FSTSearch::FreeList() {
    // List B is preferred, then A. With both holding nodes there is no free list, and the caller
    // fails.
    std::vector<std::pair<uint32_t, int64_t>>* list = m_ListB.empty() ? &m_ListB : m_ListA.empty() ? &m_ListA : nullptr;
    // Taken at the first walk: most searches look no name up, and the room
    // of both lists would be mapped and unmapped for each of them.
    if (list && list->capacity() == 0) list->reserve(m_nReserve);
    return list;
}

void FSTSearch::AddValue(uint64_t value) {
    // Values past kMaxValues are dropped without notice.
    if (m_Values.size() < kMaxValues) m_Values.push_back(value);
}

bool FSTSearch::GetExactArc(const std::string& name, const FSTIndex& fst) {
    if (fst.m_nByteLength <= 1) return false;
    std::vector<std::pair<uint32_t, int64_t>>* out = FreeList();
    if (!out) return false;
    uint32_t p = fst.m_nByteLength - 1;
    uint64_t sum = 0;
    Edge matched;
    for (size_t i = 0; i < name.size(); ++i) {
        // A name that goes on below a node without arcs is not held.
        if (i > 0 && (matched.leaf || p == 0)) return true;
        const auto byte = static_cast<uint8_t>(name[i]);
        Edge edge;
        for (uint32_t at = p;; at = edge.next) {
            if (!Unserialize(fst, at, &edge)) return false;
            if (edge.label == byte) break;
            // The last sibling passed without a matching label means the name is not in the
            // transducer. That is an answer, not a failure.
            if (edge.last) return true;
        }
        sum += edge.output;
        p = edge.target;
        matched = edge;
    }
    // A final arc at the end of the name means the name itself is held, and its value is the
    // outputs along the path plus the final output.
    if (!name.empty() && matched.final) AddValue(sum + matched.finalOutput);
    // The node below the name seeds the frontier with the output sum so far, so FindPrefixArcs can
    // enumerate every longer name.
    if (p != 0 && !(!name.empty() && matched.leaf)) out->emplace_back(p, static_cast<int64_t>(sum));
    return true;
}

bool FSTSearch::GetLayerArcs(std::vector<std::pair<uint32_t, int64_t>>& input, const FSTIndex& fst) {
    std::vector<std::pair<uint32_t, int64_t>>* out = FreeList();
    // Writing into the list being read would mix two layers, so that is refused.
    if (!out || out == &input) return false;
    for (const auto& [node, sum] : input) {
        Edge edge;
        for (uint32_t at = node;; at = edge.next) {
            if (!Unserialize(fst, at, &edge)) return false;
            const uint64_t reached = static_cast<uint64_t>(sum) + edge.output;
            if (edge.final) {
                // Once the value cap is reached, the rest of this layer is abandoned. The input is
                // cleared so that the loop can still end.
                if (m_Values.size() >= kMaxValues) {
                    input.clear();
                    return true;
                }
                AddValue(reached + edge.finalOutput);
            }
            if (!edge.leaf && edge.target != 0) out->emplace_back(edge.target, static_cast<int64_t>(reached));
            // next reaching 0 also ends the sibling scan, since position 0 holds no arc.
            if (edge.last || edge.next == 0) break;
        }
    }
    input.clear();
    return true;
}

bool FSTSearch::FindPrefixArcs(const FSTIndex& fst) {
    bool ok = true;
    while (ok && (!m_ListA.empty() || !m_ListB.empty())) ok = GetLayerArcs(m_ListB.empty() ? m_ListA : m_ListB, fst);
    // Both lists are emptied even after a failure, so the next name starts with both free.
    m_ListA.clear();
    m_ListB.clear();
    return ok;
}

bool FSTSearch::GetFSTCandidateDoc(const std::string& names, const FSTIndex& fst) {
    const clock_t start = clock();
    size_t from = 0;
    // The <= bound still reads the final name after the last separator. An empty name between
    // separators is skipped.
    while (from <= names.size()) {
        const size_t end = std::min(names.find_first_of(" ;,", from), names.size());
        const std::string name = names.substr(from, end - from);
        from = end + 1;
        if (name.empty()) continue;
        // A failed read stops the remaining names, and the values found so far stay in m_Values.
        if (!GetExactArc(name, fst) || !FindPrefixArcs(fst)) return false;
    }
    // clock() measures processor time, not wall time.
    QavLog("GetFSTCandidateDoc Finish: %.6lf\n", static_cast<double>(clock() - start) / CLOCKS_PER_SEC);
    return true;
}

}  // namespace qav
