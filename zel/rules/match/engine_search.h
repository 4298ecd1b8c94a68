// One matching attempt's search: the two match graphs and the depth-first
// steps that fill them (MatchRule_Next forwards, MatchRule_Prev backwards),
// with the limits of the attempt.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "zel/rules/match/match_net.h"
#include "zel/rules/match/search_lists.h"
#include "zel/rules/match/unit_conditions.h"
#include "zel/rules/net/rule_net.h"

namespace zel {

class CLattice;
class CUnit;

struct MatchLimits {
    int Dist = 30;
    bool gap = false;
    bool Order = false;
    int Bound = 0;
};

// The anchor of an attempt: the unit at which matching starts.
struct MatchEntry {
    UnitId id{-1, -1};
    CUnit* unit = nullptr;
    int From = -1;
    int To = -1;
    std::string idText;  // handed to unit conditions as "UEntry"
};

class MatchSearch : private MatchStateView {
    // The graphs' lists and the steps' working lists; ownValues is what
    // Conditions keeps of each unit it tries (its listed units, in order), so
    // that the successors of a step share it. First: the graphs live there.
    LentSearchLists lists_;

public:
    MatchSearch(CLattice& lattice, const CRuleNet& net, const MatchEntry& entry, const MatchLimits& limits);
    ~MatchSearch() override;
    MatchSearch(const MatchSearch&) = delete;
    MatchSearch& operator=(const MatchSearch&) = delete;

    // One step forwards from state s and everything below it; with add the
    // state is appended first. Candidates may end at most at column to;
    // start is the first column a gap condition search may use.
    void MatchRule_Next(CMatchNode s, bool add, int start, int to);
    // The same backwards: nothing starts before column from; end is the
    // last column a gap condition search may use.
    void MatchRule_Prev(CMatchNode s, bool add, int from, int end);

    // The units between columns from and to that the lattice's key-value
    // index finds for the condition and that lie inside the bound, in the
    // search's Order around the unit of s (after it forwards, before it
    // backwards) and satisfy the test; false, with nothing added, when the
    // index cannot answer for the condition.
    bool GetCandidateArgUnits(const CMatchNode& s, const std::string& condition, const ConditionTest& test,
                              bool forwards, int from, int to, std::vector<UnitId>& units);

    // Gap search for the units satisfying a condition: the index's answer
    // (GetCandidateArgUnits) when it gives one, else the units of the
    // columns within Dist of s (after it forwards, before it backwards when
    // in Order) and inside the bound, column by column in the search's
    // direction.
    void GetCollUnitsEx(const CMatchNode& s, const std::string& condition, const ConditionTest& test,
                        bool forwards, int from, int to, std::vector<UnitId>& units);

    CMatchNet& forward;
    CMatchNet& backward;
    // Where the attempt keeps the action of its match.
    std::string& ActionRoom() { return lists_->action; }

private:
    // A state's span (From..To of its unit; c-L+1..c for a span).
    bool SpanOf(UnitId id, int& from, int& to) const;
    bool InsideBound(UnitId id);
    // The limits of a state of the unit spanning first..last, forwards and
    // backwards.
    bool NextLimitsHold(UnitId unit, int first, int last, int to);
    bool PrevLimitsHold(UnitId unit, int first, int last, int from);
    // Candidates of one step from a state whose span ends at column end
    // (forwards) or starts at column first (backwards) (engine_steps.cpp,
    // engine_tables.cpp, engine_gap.cpp).
    void NextCandidates(const CMatchNode& s, int end, int start, int to, std::vector<CMatchNode>& out);
    void PrevCandidates(const CMatchNode& s, int first, int from, int end, std::vector<CMatchNode>& out);
    void NextWords(const CMatchNode& s, int n, int to, std::vector<CMatchNode>& out);
    void PrevWords(const CMatchNode& s, int p, int from, std::vector<CMatchNode>& out);
    void NextTables(const CMatchNode& s, int n, int to, std::vector<CMatchNode>& out);
    void PrevTables(const CMatchNode& s, int p, int from, std::vector<CMatchNode>& out);
    void Conditions(const CMatchNode& s, const std::vector<int32_t>& successors, bool forwards, int from, int to,
                    std::vector<CMatchNode>& out);
    // The units a condition step without gap tries, with the unit each id
    // names (ids naming none are left out): those following column last
    // forwards, those ending at column first-1 backwards, the last listed first.
    void AdjacentUnits(int first, int last, bool forwards, std::vector<std::pair<UnitId, CUnit*>>& out);
    void ProcessColumn(const ConditionTest& test, int column, std::vector<UnitId>& units);
    bool Satisfies(CUnit& unit, const ConditionTest& test);
    // Adds a candidate for the successor unless the step is full.
    static bool Add(const CMatchNode& s, int node, UnitId unit, std::vector<CMatchNode>& out);
    std::string Atom(int node) const;
    // The emptied candidate list of the current depth of the step recursion.
    std::vector<CMatchNode>& StepCandidates();

    MatchSearch(CLattice& lattice, const CRuleNet& net, const MatchEntry& entry, const MatchLimits& limits,
                const CRuleNet::AttemptParams& params);
    CUnit* UnitAfterSteps(bool backward, int steps) const override;

    CLattice& lattice_;
    const CRuleNet& net_;
    const MatchEntry& entry_;
    MatchLimits limits_;
    // The network's parameters for the lattice, which no step changes: taken
    // once, not looked up at every atom.
    const std::map<std::string, std::string>& params_;
    // The network's compiled conditions hold for this attempt's atoms.
    const bool compiledConditions_;
    size_t depth_ = 0;  // of the step recursion
    // The state being extended, for conditions that look along the match.
    int currentState_ = -1;
    bool currentBackward_ = false;
};

}  // namespace zel
