/*
 * Counts networks run from actions per thread. The run that passes kMaxNestedRuns marks the nest
 * abandoned, and only the outermost run's end, with depth back at 0, clears that mark and the
 * said-failure flag.
 */
#include "zel/lattice/nested_runs.h"

namespace zel {

namespace {

thread_local int t_depth = 0;
thread_local bool t_abandoned = false;
thread_local bool t_failureSaid = false;

}  // namespace

static_assert(kMaxNestedRuns == 32, "the text below names the bound");
const char* const kNestedRunsTooDeep = "rule networks run from actions nest deeper than 32 levels";

// With 32 runs open, the next makes t_depth 33, which exceeds 32 and is the first run too deep.
NestedRun::NestedRun() : tooDeep_(++t_depth > kMaxNestedRuns) {
    if (tooDeep_) t_abandoned = true;
}

NestedRun::~NestedRun() {
    if (--t_depth == 0) t_abandoned = t_failureSaid = false;
}

bool NestedRunsAbandoned() { return t_abandoned; }

bool FirstFailureOfAbandonedNest() {
    const bool first = !t_failureSaid;
    t_failureSaid = true;
    return first;
}

}  // namespace zel
