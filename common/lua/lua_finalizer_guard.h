// Lua runs a finalizer (a metatable's __gc) with its instruction hook off,
// when a collection finds the object dead or when the state is closed:
// neither the deadline nor anything else would end a finalizer that loops.
// Code from outside therefore makes no object with a finalizer.
#pragma once

struct lua_State;

namespace qz {

// Replaces setmetatable by one that refuses a metatable with a __gc field,
// whatever its value: Lua marks an object for finalization when its
// metatable holds the field at that moment, and calls whatever function the
// field holds when the object dies. A __gc added to a metatable later marks
// nothing.
void RefuseFinalizers(lua_State* L);

}  // namespace qz
