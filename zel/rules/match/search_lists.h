// The lists a matching attempt fills, lent from one attempt of a thread to
// the next: an attempt fills a few dozen entries in each, and lists grown
// afresh for every attempt spent more on their memory than on the search.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zel/rules/match/condition_reach.h"
#include "zel/rules/match/match_net.h"
#include "zel/rules/match/unit_conditions.h"

namespace zel {

struct SearchLists {
    // The two match graphs.
    CMatchNet forward, backward;
    // The candidates of each depth of the step recursion (a deque: a deeper
    // step adds its list while the shallower ones are walked).
    std::deque<std::vector<CMatchNode>> candidates;
    // What a condition step keeps of the units next to the current one.
    std::vector<std::pair<UnitId, CUnit*>> adjacent;
    std::vector<ConditionTest::OwnValues> ownValues;
    std::vector<UnitId> units;
    // The action of the attempt's match: its room serves the next attempt,
    // as an action's text mostly outgrows a short string.
    std::string action;
    // Kept from one attempt to the next while the network and the
    // lattice's index stay the same.
    ConditionReach conditionReach;
};

// Lists of an earlier attempt of the thread, given back when this one ends;
// empty ones when there are none spare (the first attempt, or one an action
// starts while the attempt that runs it holds its lists).
class LentSearchLists {
public:
    LentSearchLists();
    ~LentSearchLists();
    LentSearchLists(const LentSearchLists&) = delete;
    LentSearchLists& operator=(const LentSearchLists&) = delete;

    SearchLists& operator*() const { return *lists_; }
    SearchLists* operator->() const { return lists_.get(); }

private:
    std::unique_ptr<SearchLists> lists_;
};

}  // namespace zel
