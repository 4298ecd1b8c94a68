#include "common/lua/lua_finalizer_guard.h"

#include <lua.hpp>

namespace qz {

namespace {

// setmetatable(object, metatable) with the original as upvalue 1.
int SetMetatableWithoutFinalizer(lua_State* L) {
    if (lua_type(L, 2) == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        const bool finalizer = lua_rawget(L, 2) != LUA_TNIL;
        lua_pop(L, 1);
        if (finalizer) return luaL_argerror(L, 2, "a metatable with a __gc field is refused here");
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

}  // namespace

void RefuseFinalizers(lua_State* L) {
    if (lua_getglobal(L, "setmetatable") != LUA_TFUNCTION) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, SetMetatableWithoutFinalizer, 1);
    lua_setglobal(L, "setmetatable");
}

}  // namespace qz
