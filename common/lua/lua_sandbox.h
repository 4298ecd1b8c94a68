// Programs that come from outside (a query, an HTTP body) run in a state
// that offers no file or process access: a process started or a file read
// would also run past the program's time and memory bounds.
#pragma once

struct lua_State;

namespace qz {

// Removes io, debug, package, require, dofile and loadfile from the globals,
// keeps only time, clock and date of os, and lets load take source text only
// (a binary chunk can break the interpreter); then guards the state as
// GuardCodeFromOutside does. Call after the standard libraries are opened;
// the functions a library registers are unaffected.
void SandboxLuaState(lua_State* L);

// Keeps the code of a run inside its deadline and memory cap where Lua's
// hook does not reach: protected calls and coroutines hand a breach on and
// run no code with the hook off (lua_protected_calls.h), no object gets a
// finalizer (lua_finalizer_guard.h), pattern searches too costly for the
// time left are refused (lua_pattern_guard.h), the loops of the table
// functions and string.rep look at the deadline (lua_loop_guards.h), the
// JSON module keeps within the bounds (lua_json_guard.h), and load weighs
// its text (lua_load_guard.h).
void GuardCodeFromOutside(lua_State* L);

}  // namespace qz
