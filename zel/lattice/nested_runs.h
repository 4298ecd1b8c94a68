// Rule networks that actions run (RunFSA) nest on the calling thread.
// A rule base whose actions run each other without end would recurse until
// Lua's C stack gave out, and every level would catch that failure and try
// its next match: time growing exponentially with the depth. Past the bound
// the whole nest is abandoned instead: no action runs until the outermost
// nested run has returned, so each level unwinds at once.
#pragma once

namespace zel {

constexpr int kMaxNestedRuns = 32;

// The error a nested run past the bound ends its caller's action with.
extern const char* const kNestedRunsTooDeep;

// One network run from an action, for as long as it runs.
class NestedRun {
public:
    NestedRun();
    ~NestedRun();
    NestedRun(const NestedRun&) = delete;
    NestedRun& operator=(const NestedRun&) = delete;

    // Whether this run lies past the bound; it then abandons the nest.
    bool TooDeep() const { return tooDeep_; }

private:
    bool tooDeep_;
};

// Whether the nest around the running action was abandoned.
bool NestedRunsAbandoned();
// True for the first failure said inside an abandoned nest, false for the
// rest, which are the same failure handed on level by level.
bool FirstFailureOfAbandonedNest();

}  // namespace zel
