// Globals made when a program first reads them. A query state offers a few
// libraries and dozens of functions, of which a program calls a handful:
// making them all cost every query's start as much as the program's own
// run. A name made on first use reads as if it had been set at the start,
// and an assignment to it before that first read, nil included, stands as
// it would have; only rawget, next and pairs on the globals do not see one
// that was never read.
#pragma once

#include <vector>

#include <lua.hpp>

namespace qz {

struct LazyGlobal {
    const char* name;
    // The global itself, or for a library its luaopen_ function (opened as
    // luaL_requiref opens it), or for a made global the function that makes
    // it: called with the name, it returns the value (a closure with
    // upvalues, say, that a plain function cannot carry).
    lua_CFunction function;
    bool library;
    bool made = false;
};

// Makes the globals of L make these names on first read. The list must
// outlive L. The globals' metatable is then protected: a program can
// neither replace it nor read it (getmetatable gives false).
void SetLazyGlobals(lua_State* L, const std::vector<LazyGlobal>* globals);

}  // namespace qz
