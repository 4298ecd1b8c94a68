// Word and condition candidates of one search step.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "zel/lattice/char_class.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/match/engine_search.h"
#include "zel/rules/net/rule_net.h"

namespace zel {

namespace {

// Whether the sentence has the word starting at column c.
bool WordAt(const std::string& sentence, int c, const std::string& word) {
    const size_t at = static_cast<size_t>(c) * 2;
    return at <= sentence.size() && sentence.compare(at, word.size(), word) == 0;
}

// Whether the sentence up to and including column c ends with the word.
bool WordEndingAt(const std::string& sentence, int c, const std::string& word) {
    const size_t end = static_cast<size_t>(c) * 2 + 2;
    const size_t bytes = word.size() / 2 * 2;  // as IsEnd compares
    return end <= sentence.size() && bytes <= end && sentence.compare(end - bytes, bytes, word, 0, bytes) == 0;
}

}  // namespace

// A word ending exactly at column to is taken, as a table entry is: the
// last word of a sentence could never be matched forwards otherwise.
void MatchSearch::NextWords(const CMatchNode& s, int n, int to, std::vector<CMatchNode>& out) {
    const std::string& sentence = lattice_.normSentence;
    for (int32_t successor : net_.nodes[static_cast<size_t>(s.node)].next.words) {
        const std::string word = Atom(successor);
        const int length = static_cast<int>(word.size() / 2);
        if (length == 0) {
            if (!Add(s, successor, {n, 0}, out)) return;
            continue;
        }
        const int positions = limits_.gap ? std::max(limits_.Dist, 1) : 1;
        for (int k = 0; k < positions && n + k < lattice_.columnCount; ++k) {
            const int c = n + k;
            if (limits_.gap && IsBiaoDian(sentence.c_str() + 2 * c)) break;
            if (WordAt(sentence, c, word) && c + length - 1 <= to && !Add(s, successor, {c + length - 1, -length}, out)) {
                return;
            }
        }
    }
}

void MatchSearch::PrevWords(const CMatchNode& s, int p, int from, std::vector<CMatchNode>& out) {
    const std::string& sentence = lattice_.normSentence;
    for (int32_t predecessor : net_.nodes[static_cast<size_t>(s.node)].prev.words) {
        const std::string word = Atom(predecessor);
        const int length = static_cast<int>(word.size() / 2);
        if (length == 0) {
            if (!Add(s, predecessor, {p, 0}, out)) return;
            continue;
        }
        // Backwards the gap search does not stop at punctuation.
        const int positions = limits_.gap ? std::max(limits_.Dist, 1) : 1;
        for (int k = 0; k < positions && p - k >= 0; ++k) {
            const int q = p - k;
            if (WordEndingAt(sentence, q, word) && q - length + 1 >= from &&
                !Add(s, predecessor, {q, -length}, out)) {
                return;
            }
        }
    }
}

bool MatchSearch::Satisfies(CUnit& unit, const ConditionTest& test) {
    ConditionContext context;
    context.state = this;
    context.entry = entry_.idText.c_str();
    return test.Holds(unit, context);
}

// Without gap only the units next to the current one are tried, the last
// listed first, and at most three are taken over all conditions of the step.
void MatchSearch::Conditions(const CMatchNode& s, const std::vector<int32_t>& successors, bool forwards, int from,
                             int to, std::vector<CMatchNode>& out) {
    int taken = 0;
    std::vector<UnitId>& units = lists_->units;
    // The units next to the current one are the same for every successor:
    // listed and found once, when the first condition some unit may meet
    // asks for them.
    std::vector<std::pair<UnitId, CUnit*>>& adjacent = lists_->adjacent;
    std::vector<ConditionTest::OwnValues>& ownValues = lists_->ownValues;
    bool adjacentListed = false;
    // Made once for the step: a step asks a dozen tests of each unit.
    ConditionTest instantiated;
    ConditionContext context;
    context.state = this;
    context.entry = entry_.idText.c_str();
    ConditionReach& reach = lists_->conditionReach;
    for (int32_t successor : successors) {
        const int number = compiledConditions_ ? net_.ConditionNumberOf(successor) : -1;
        // Most conditions of a step name a value no unit of the sentence
        // holds: the index tells that once a sentence, before the condition
        // or any unit is looked at.
        if (number >= 0 && !limits_.gap && reach.HoldsNowhere(number, net_, lattice_)) continue;
        const ConditionTest* compiled = number >= 0 ? &net_.ConditionAt(number) : nullptr;
        if (!compiled || limits_.gap) {
            const std::string condition = Atom(successor);
            if (!compiled) {
                instantiated = ConditionTest(condition);
                compiled = &instantiated;
            }
            if (limits_.gap) {
                units.clear();
                GetCollUnitsEx(s, condition, *compiled, forwards, from, to, units);
                for (UnitId unit : units) {
                    if (!Add(s, successor, unit, out)) return;
                }
                continue;
            }
        }
        if (!adjacentListed) {
            int first, last;
            SpanOf(s.unit(), first, last);
            AdjacentUnits(first, last, forwards, adjacent);
            adjacentListed = true;
            if (ownValues.size() < adjacent.size()) ownValues.resize(adjacent.size());
            for (size_t k = 0; k < adjacent.size(); ++k) ownValues[k].unit = nullptr;
        }
        for (size_t k = 0; k < adjacent.size(); ++k) {
            const auto& [id, unit] = adjacent[k];
            if (!compiled->Holds(*unit, context, ownValues[k])) continue;
            if (!Add(s, successor, id, out) || ++taken >= kMaxConditionUnits) return;
        }
    }
}

void MatchSearch::AdjacentUnits(int first, int last, bool forwards, std::vector<std::pair<UnitId, CUnit*>>& out) {
    out.clear();
    auto take = [&](UnitId id) {
        if (CUnit* unit = lattice_.GetUnit(id)) out.emplace_back(id, unit);
    };
    if (forwards) {
        CCandidate& column = lattice_.columns[static_cast<size_t>(last)];
        for (int k = column.nextCount - 1; k >= 0; --k) take(column.next[static_cast<size_t>(k)]);
    } else {
        CCandidate& column = lattice_.columns[static_cast<size_t>(first - 1)];
        for (int k = column.unitCount - 1; k >= 1; --k) take({first - 1, k});
    }
}

}  // namespace zel
