// The compiled form of the actions' code, kept by the process for every
// lattice state: a server makes a new state for each sentence, and compiling
// the same actions again in each cost as much as running them. A state loads
// an action from the form another state compiled (the byte code Lua writes
// of it, which no one outside the process hands in).
#pragma once

#include <lua.hpp>

namespace zel {

// Pushes the chunk of the action code (named "=action", so that its errors
// say "action:LINE:") onto L's stack as luaL_loadbufferx does and returns
// its status: loaded from the compiled form kept of the same text, else
// compiled from the text, and its form kept for the next state.
int LoadActionChunk(lua_State* L, const char* code);

}  // namespace zel
