#include "common/lua/lua_error_text.h"

#include <lua.hpp>

namespace qz {

namespace {

// Runs the value's __tostring under protection: it is the program's own
// code, which may fail, loop into the run's deadline, or return no string.
int ToStringByMetamethod(lua_State* L) {
    luaL_tolstring(L, 1, nullptr);
    return 1;
}

}  // namespace

std::string LuaErrorText(lua_State* L, int index) {
    index = lua_absindex(L, index);
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        size_t length = 0;
        // A copy: lua_tolstring would turn a number on the stack into a string.
        lua_pushvalue(L, index);
        const char* text = lua_tolstring(L, -1, &length);
        std::string result(text, length);
        lua_pop(L, 1);
        return result;
    }
    if (lua_checkstack(L, 3) && luaL_getmetafield(L, index, "__tostring") != LUA_TNIL) {
        lua_pop(L, 1);
        lua_pushcfunction(L, ToStringByMetamethod);
        lua_pushvalue(L, index);
        if (lua_pcall(L, 1, 1, 0) == LUA_OK && lua_type(L, -1) == LUA_TSTRING) {
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            std::string result(text, length);
            lua_pop(L, 1);
            return result;
        }
        lua_pop(L, 1);
    }
    return std::string("error object is a ") + luaL_typename(L, index) + " value";
}

}  // namespace qz
