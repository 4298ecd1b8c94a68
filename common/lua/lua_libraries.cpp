/*
 * Opens standard libraries into a state in three ways: the wrapped ones at once for a sandbox, the
 * others from a static list made on first read, or every text library at once.
 */
#include "common/lua/lua_libraries.h"

#include <atomic>
#include <chrono>
#include <initializer_list>

#include <lua.hpp>

#include "common/lua/lua_loop_guards.h"
#include "common/lua/lua_print_budget.h"

namespace qz {

namespace {

void Open(lua_State* L, std::initializer_list<luaL_Reg> libraries) {
    for (const luaL_Reg& library : libraries) {
        // With the global flag set, each library also becomes a global; the module luaL_requiref
        // leaves on the stack is popped.
        luaL_requiref(L, library.name, library.func, 1);
        lua_pop(L, 1);
    }
}

int OpenMathAfresh(lua_State* L) {
    luaopen_math(L);
    SeedRandomAfresh(L);
    return 1;
}

}  // namespace

void SeedRandomAfresh(lua_State* L) {
    // Process-wide counter: states seeded at one clock tick, even on other threads, still get
    // distinct second seed words.
    static std::atomic<lua_Integer> seeded{0};
    // The math table must be on top of the stack, and it stays there.
    lua_getfield(L, -1, "randomseed");
    lua_pushinteger(L, static_cast<lua_Integer>(std::chrono::steady_clock::now().time_since_epoch().count()));
    lua_pushinteger(L, ++seeded);
    lua_call(L, 2, 0);
}

void OpenGuardedLibraries(lua_State* L) {
    Open(L, {{LUA_GNAME, luaopen_base},
             {LUA_COLIBNAME, luaopen_coroutine},
             {LUA_OSLIBNAME, luaopen_os},
             {LUA_STRLIBNAME, luaopen_string}});
    // Registered after base has opened, so it replaces base's print.
    lua_register(L, "print", PrintWithinBudget);
}

const std::vector<LazyGlobal>& SandboxedLibrariesOnFirstUse() {
    // Each entry is flagged as a library, so the lazy globals open it with luaL_requiref under its
    // name.
    static const std::vector<LazyGlobal> libraries = {{LUA_TABLIBNAME, OpenGuardedTableLibrary, true},
                                                      {LUA_MATHLIBNAME, OpenMathAfresh, true},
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
