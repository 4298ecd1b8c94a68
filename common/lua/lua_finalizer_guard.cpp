/*
 * Wraps the global setmetatable so that a program cannot attach a metatable holding __gc, while
 * every other call goes on to the original through CallWrapped.
 */
#include "common/lua/lua_finalizer_guard.h"

#include <lua.hpp>

#include "common/lua/lua_wrapped_functions.h"

namespace qz {

namespace {

// setmetatable(object, metatable) with the original as upvalue 1.
int SetMetatableWithoutFinalizer(lua_State* L) {
    if (lua_type(L, 2) == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        // Raw read: Lua also reads __gc raw, so a __gc reached only through __index marks nothing.
        const bool finalizer = lua_rawget(L, 2) != LUA_TNIL;
        lua_pop(L, 1);
        if (finalizer) return luaL_argerror(L, 2, "a metatable with a __gc field is refused here");
    }
    return CallWrapped(L);
}

}  // namespace

void RefuseFinalizers(lua_State* L) {
    lua_pushglobaltable(L);
    WrapField(L, "setmetatable", SetMetatableWithoutFinalizer);
    lua_pop(L, 1);
}

}  // namespace qz
