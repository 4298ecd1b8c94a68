// The compiled form of the chunks Lua code runs, kept by the process for
// every state: a server makes a new state for each request (each query, each
// sentence), and compiling the same program or the same rule actions again
// in each cost as much as running them. A state loads such a chunk from the
// byte code Lua wrote of it when another state compiled the same text (byte
// code no one outside the process hands in).
#pragma once

#include <cstddef>

#include <lua.hpp>

namespace qz {

// Pushes the chunk of text, named name, onto L's stack as
// luaL_loadbufferx(L, text, length, name, "t") does and returns its status:
// loaded from the byte code kept of the same text and name (with its line
// information: errors read as they would), else compiled from the text, and
// its byte code kept for the next state.
int LoadKeptChunk(lua_State* L, const char* text, size_t length, const char* name);

}  // namespace qz
