// Protected calls and coroutines of a run with a deadline: a program cannot
// go on past its deadline by catching the error, and none of its code runs
// where Lua's instruction hook is off. Lua calls an xpcall message handler
// before the stack unwinds, with the hook off when the error came from the
// hook; a coroutine that the hook's error ended keeps the hook off for the
// to-be-closed variables its close runs.
#pragma once

struct lua_State;

namespace qz {

// Replaces pcall, xpcall, coroutine.resume, coroutine.close and
// coroutine.wrap: each hands a breach, and the run running out of memory,
// on instead of catching it, and refuses to start once the run has passed
// a bound; a program's own errors are caught as Lua catches them. xpcall runs its handler
// after the protected call has unwound, as ordinary code under the hook; a
// coroutine ended by a breach is never closed (its variables stay as those
// of a coroutine never resumed again).
void GuardProtectedCalls(lua_State* L);

}  // namespace qz
