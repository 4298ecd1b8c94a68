// Opening some of Lua's standard libraries instead of all of them: each one
// opened costs a new state time and fresh memory, and a state that runs a
// short script or a sandboxed program needs only a few.
#pragma once

#include <vector>

#include "common/lua/lua_lazy_globals.h"

namespace qz {

// The standard libraries a sandboxed state keeps (lua_sandbox.h) are base,
// coroutine, table, os (of which the sandbox keeps the clock), string, math
// and utf8; io, debug and package, which it removes, are not opened. Those
// whose functions the sandbox wraps or removes, base, coroutine, os and
// string, are opened here, print writing within the run's budget
// (lua_print_budget.h); the others are opened on first use
// (lua_lazy_globals.h) from this list, the table library with its loops
// guarded (lua_loop_guards.h).
void OpenGuardedLibraries(lua_State* L);
const std::vector<LazyGlobal>& SandboxedLibrariesOnFirstUse();

// Seeds the math library at the top of the stack afresh. Lua's own seed is
// made of the second and the state's address, and a state copied back from
// prepared bytes (lua_state_template.h) is always at one address: two such
// states of one second would draw the same numbers.
void SeedRandomAfresh(lua_State* L);

// The libraries of a script that reads no file and starts nothing: base,
// table, string, math and utf8.
void OpenTextLibraries(lua_State* L);

}  // namespace qz
