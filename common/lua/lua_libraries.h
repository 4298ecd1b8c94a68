// Opening some of Lua's standard libraries instead of all of them: each one
// opened costs a new state time and fresh memory, and a state that runs a
// short script or a sandboxed program needs only a few.
#pragma once

struct lua_State;

namespace qz {

// The standard libraries a sandboxed state keeps (lua_sandbox.h): base,
// coroutine, table, os (of which the sandbox keeps the clock), string, math
// and utf8; io, debug and package, which it removes, are not opened.
void OpenSandboxedLibraries(lua_State* L);

// The libraries of a script that reads no file and starts nothing: base,
// table, string, math and utf8.
void OpenTextLibraries(lua_State* L);

}  // namespace qz
