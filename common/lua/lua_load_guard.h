// load parses its whole text inside one C call, where the deadline hook
// cannot fire: thirty million statements take seconds and hundreds of
// megabytes. A run's load is therefore weighed by its text, as pattern
// searches are by theirs (lua_pattern_guard.h): a text whose parse could run
// past the deadline is refused with the time-limit error, before the parse
// starts, or, for text a function hands over in pieces, once the pieces
// pass it. A load that runs out of memory ends the run with the memory
// breach instead of answering the error: a program that caught it would go
// on as if it had not been cut short.
#pragma once

#include <cstddef>

struct lua_State;

namespace qz {

// Matcher steps (lua_pattern_guard.h) that parsing one byte of text counts
// for: a sanitizer build parses some ten megabytes a second.
constexpr double kLoadStepsPerByte = 10;

// Whether loading a text of textBytes bytes may start with the steps the
// run's time left allows.
bool LoadFitsBudget(double textBytes, double budgetSteps);

// Replaces the global load by the guarded one.
void GuardLoad(lua_State* L);

}  // namespace qz
