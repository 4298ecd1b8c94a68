/*
 * Installs guard closures over library fields and forwards their calls to the wrapped function.
 */
#include "common/lua/lua_wrapped_functions.h"

#include <lua.hpp>

namespace qz {

void WrapField(lua_State* L, const char* name, lua_CFunction wrapper) {
    if (lua_getfield(L, -1, name) != LUA_TFUNCTION) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, wrapper, 1);
    lua_setfield(L, -2, name);
}

int CallWrapped(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    // Puts the wrapped function below the arguments, as lua_call needs.
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

}  // namespace qz
