// Programs that come from outside (a query, an HTTP body) run in a state
// that offers no file or process access: a process started or a file read
// would also run past the program's time and memory bounds.
#pragma once

struct lua_State;

namespace qz {

// Removes io, debug, package, require, dofile and loadfile from the globals,
// keeps only time, clock and date of os, and lets load take source text only
// (a binary chunk can break the interpreter). Protected calls hand a passed
// time limit on, and pattern searches too costly for the time limit are
// refused (lua_bounds.h, lua_pattern_guard.h). Call after the standard
// libraries are opened; the functions a library registers are unaffected.
void SandboxLuaState(lua_State* L);

}  // namespace qz
