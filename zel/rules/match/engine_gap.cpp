// Gap search for the units that satisfy a condition: through the lattice's
// key-value index when it can answer, by scanning columns otherwise.
#include <algorithm>

#include "zel/lattice/lattice.h"
#include "zel/rules/match/engine_search.h"
#include "zel/rules/net/rule_net.h"

namespace zel {

bool MatchSearch::GetCandidateArgUnits(const CMatchNode& s, const std::string& condition, const ConditionTest& test,
                                       bool forwards, int from, int to, std::vector<UnitId>& units) {
    int first, last;
    SpanOf(s.unit(), first, last);
    std::vector<std::string> ids;
    int count = 0;
    if (lattice_.CheckUnitByKV(from, to, condition.c_str(), ids, count) == 0) return false;
    for (int k = 0; k < count; ++k) {
        int index = 0;
        CUnit* unit = lattice_.GetUnit(ids[static_cast<size_t>(k)].c_str(), index);
        if (!unit || index < 0 || !InsideBound(unit->id)) continue;
        if (limits_.Order && forwards && !(unit->From > last && unit->To <= to)) continue;
        if (limits_.Order && !forwards && !(unit->To < first && unit->From >= from)) continue;
        if (Satisfies(*unit, test)) units.push_back(unit->id);
    }
    return true;
}

namespace {

// Whether column c lies outside the clause or chunk of the entry that the
// search's bound keeps it to.
bool OutsideBound(const CLattice& lattice, const MatchLimits& limits, const MatchEntry& entry, int c) {
    if (limits.Bound != kBoundClause && limits.Bound != kBoundChunk) return false;
    if (entry.id.first < 0 || entry.id.first >= lattice.columnCount) return true;
    const CCandidate& column = lattice.columns[static_cast<size_t>(c)];
    const CCandidate& entryColumn = lattice.columns[static_cast<size_t>(entry.id.first)];
    return limits.Bound == kBoundClause ? column.clauseNo != entryColumn.clauseNo
                                        : column.chunkNo != entryColumn.chunkNo;
}

}  // namespace

void MatchSearch::GetCollUnitsEx(const CMatchNode& s, const std::string& condition, const ConditionTest& test,
                                 bool forwards, int from, int to, std::vector<UnitId>& units) {
    // The index's answer, when it gives one, is final.
    if (GetCandidateArgUnits(s, condition, test, forwards, from, to, units)) return;
    int first, last;
    SpanOf(s.unit(), first, last);
    const int dist = limits_.Dist;
    // The columns searched, from begin towards end (not included), a step
    // of +1 or -1 at a time.
    int begin, end, step = 1;
    if (!limits_.Order) {
        begin = std::max({from, first - dist, 0});
        end = std::min({last + dist, to, lattice_.columnCount - 1}) + 1;
    } else if (forwards) {
        begin = std::max(from, 0);
        end = std::min({to + 1, last + dist, lattice_.columnCount});
    } else {
        begin = std::min(to, lattice_.columnCount - 1);
        end = std::max({from - 1, first - dist, -1});
        step = -1;
    }
    // Alternatives of stored attributes: their units come from the index,
    // taken column by column in the search's order instead of testing every
    // unit of every column.
    std::vector<CUnit*> indexed;
    if (test.IndexedUnits(lattice_, indexed)) {
        if (step < 0) {
            std::stable_sort(indexed.begin(), indexed.end(),
                             [](const CUnit* a, const CUnit* b) { return a->id.first > b->id.first; });
        }
        for (CUnit* unit : indexed) {
            const int c = unit->id.first;
            if ((c - begin) * step < 0 || (end - c) * step <= 0 || OutsideBound(lattice_, limits_, entry_, c)) continue;
            if (limits_.Bound == kBoundGroup && !(entry_.unit && IsShare(*unit, *entry_.unit, "GroupID"))) continue;
            units.push_back(unit->id);
        }
        return;
    }
    for (int c = begin; (end - c) * step > 0; c += step) ProcessColumn(test, c, units);
}

void MatchSearch::ProcessColumn(const ConditionTest& test, int c, std::vector<UnitId>& units) {
    if (OutsideBound(lattice_, limits_, entry_, c)) return;
    const CCandidate& column = lattice_.columns[static_cast<size_t>(c)];
    for (int k = std::max(lattice_.reservedUnits, 0); k < column.unitCount; ++k) {
        CUnit& unit = lattice_.columns[static_cast<size_t>(c)].units[static_cast<size_t>(k)];
        if (limits_.Bound == kBoundGroup && !(entry_.unit && IsShare(unit, *entry_.unit, "GroupID"))) continue;
        if (Satisfies(unit, test)) units.push_back(unit.id);
    }
}

}  // namespace zel
