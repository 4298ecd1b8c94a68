// Result handles given to query functions. A handle names a result of the
// program's own search while that result lasts: a freed slot keeps its result
// until a later search refills it. A handle that names none (its slot was
// refilled, or it is another program's) ends the program with an error
// instead of reading whatever the slot holds now; 0 and other numbers no
// search gave name no result, as before. Read a handle before
// making any object with a destructor: the error skips destructors.
#pragma once

#include <cstdint>

#include <lua.hpp>

namespace qav {

class CBMSearch;
class CQAVSearch;

// The handle at index (an integer argument), checked against the search.
uint64_t ResultArg(lua_State* L, int index, CQAVSearch& search);
int64_t ResultArg(lua_State* L, int index, CBMSearch& search);

}  // namespace qav
