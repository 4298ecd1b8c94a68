// Functions of Lua's libraries that loop inside one C call, where the
// deadline hook cannot fire. The table functions walk positions through
// lua_geti and lua_seti, which call a table's metamethods: a length of
// 2^40 (a __len, or a border of a table with a few far keys), or a C
// function as __index, makes a loop of any length that allocates nothing.
// Each guarded function runs as it is where its loop is short; otherwise it
// works on a view of its tables whose every access looks at the deadline.
#pragma once

struct lua_State;

namespace qz {

// Guards insert, remove, move, concat and sort of the table library table
// on top of the stack.
void GuardTableFunctions(lua_State* L);

// The table library's opener, its functions guarded; for a library opened
// on first use.
int OpenGuardedTableLibrary(lua_State* L);

// Guards the table library of the globals, when opened, and string.rep,
// which repeats an empty text as many times as it is asked.
void GuardLibraryLoops(lua_State* L);

}  // namespace qz
