// The text of a Lua error value, whatever a program raised: error() takes
// any value, and a run's caller must still say what went wrong.
#pragma once

#include <string>

struct lua_State;

namespace qz {

// The error value at index as text: a string or number as Lua writes it; a
// value whose "__tostring" gives a string, that string; any other value
// (a table, nil, a boolean, or a "__tostring" that fails) is named by its
// type, as "error object is a table value". The value stays on the stack.
std::string LuaErrorText(lua_State* L, int index);

}  // namespace qz
