#include "common/lua/lua_libraries.h"

#include <initializer_list>

#include <lua.hpp>

#include "common/lua/lua_loop_guards.h"
#include "common/lua/lua_print_budget.h"

namespace qz {

namespace {

void Open(lua_State* L, std::initializer_list<luaL_Reg> libraries) {
    for (const luaL_Reg& library : libraries) {
        luaL_requiref(L, library.name, library.func, 1);
        lua_pop(L, 1);
    }
}

}  // namespace

void OpenGuardedLibraries(lua_State* L) {
    Open(L, {{LUA_GNAME, luaopen_base},
             {LUA_COLIBNAME, luaopen_coroutine},
             {LUA_OSLIBNAME, luaopen_os},
             {LUA_STRLIBNAME, luaopen_string}});
    lua_register(L, "print", PrintWithinBudget);
}

const std::vector<LazyGlobal>& SandboxedLibrariesOnFirstUse() {
    static const std::vector<LazyGlobal> libraries = {{LUA_TABLIBNAME, OpenGuardedTableLibrary, true},
                                                      {LUA_MATHLIBNAME, luaopen_math, true},
                                                      {LUA_UTF8LIBNAME, luaopen_utf8, true}};
    return libraries;
}

void OpenTextLibraries(lua_State* L) {
    Open(L, {{LUA_GNAME, luaopen_base},
             {LUA_TABLIBNAME, luaopen_table},
             {LUA_STRLIBNAME, luaopen_string},
             {LUA_MATHLIBNAME, luaopen_math},
             {LUA_UTF8LIBNAME, luaopen_utf8}});
}

}  // namespace qz
