// A Lua file loaded from a stream its caller has already opened and checked,
// as luaL_loadfile loads it from its path: luaL_loadfile opens the path again,
// and what is found there then may no longer be what was checked (a FIFO put
// in its place would hold the load on that open forever).
#pragma once

#include <cstdio>
#include <string>

struct lua_State;

namespace qz {

// luaL_loadfile(L, path) read from file, from its start: the same chunk name,
// an optional byte-order mark and first '#' line skipped, text or binary
// chunks, "cannot read PATH: REASON" when a read fails; one value pushed.
int LoadOpenedLuaFile(lua_State* L, FILE* file, const std::string& path);

}  // namespace qz
