// Lua's pattern matching runs inside one C call, where the deadline hook
// cannot fire, and backtracks: a pattern with k repeated items can take
// about n^(k+1) steps on a subject of n bytes, each start position trying
// every item of a long pattern; a plain search compares up to the whole
// text sought at every start. The string functions that
// match patterns are therefore guarded: a call whose worst case passes the
// steps the run's time left allows, or a fixed budget, is refused with the
// time-limit error before it starts, and every call is followed by a look
// at the deadline.
#pragma once

#include <cstddef>
#include <string_view>

struct lua_State;

namespace qz {

// Matcher steps a call may cost at worst (some 30 s of matching), and those
// it may cost for each second before the run's deadline: the pace of a
// loaded machine is about 3e8 steps a second, of a sanitizer build 1e8.
constexpr double kMaxPatternSteps = 1e10;
constexpr double kPatternStepsPerSecond = 1e8;

// The worst-case steps of matching pattern against a subject of
// subjectBytes bytes; unanchored searches try every start position.
double PatternWorstCaseSteps(std::string_view pattern, size_t subjectBytes);
// The worst-case steps of a plain search for textBytes bytes in a subject
// of subjectBytes bytes: a comparison of the text at every start.
double PlainSearchSteps(size_t textBytes, size_t subjectBytes);

// Replaces find, match, gmatch and gsub of the string table (which strings
// reach as methods too) by guarded calls.
void GuardPatternFunctions(lua_State* L);

}  // namespace qz
