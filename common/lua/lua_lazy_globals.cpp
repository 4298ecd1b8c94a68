#include "common/lua/lua_lazy_globals.h"

#include <cstring>
#include <utility>

namespace qz {

namespace {

// Both metamethods have the list as their first upvalue and, as their
// second, the table of names settled: true for a name made or assigned,
// which is never made again; false for one whose making or assignment has
// begun. A name is marked false before its value goes into the globals and
// true only once it stands there, and turning an entry from false to true
// takes no memory: a memory error on the way (which a protected call of the
// program may catch) leaves the name to be made at its next read, never nil
// for the rest of the state's life, nor standing in the globals unmarked.
const LazyGlobal* Find(lua_State* L, int key) {
    if (lua_type(L, key) != LUA_TSTRING) return nullptr;
    const char* name = lua_tostring(L, key);
    const auto* globals = static_cast<const std::vector<LazyGlobal>*>(lua_touserdata(L, lua_upvalueindex(1)));
    for (const LazyGlobal& global : *globals)
        if (std::strcmp(global.name, name) == 0) return &global;
    return nullptr;
}

bool Settled(lua_State* L, int key) {
    lua_pushvalue(L, key);
    lua_rawget(L, lua_upvalueindex(2));
    const bool settled = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return settled;
}

void Mark(lua_State* L, int key, bool settled) {
    lua_pushvalue(L, key);
    lua_pushboolean(L, settled);
    lua_rawset(L, lua_upvalueindex(2));
}

// __index(globals, key): nil but for a name not yet settled.
int Index(lua_State* L) {
    const LazyGlobal* global = Find(L, 2);
    if (!global || Settled(L, 2)) {
        lua_pushnil(L);
        return 1;
    }
    Mark(L, 2, false);
    if (global->library) {
        luaL_requiref(L, global->name, global->function, 0);
    } else if (global->made) {
        lua_pushcfunction(L, global->function);
        lua_pushvalue(L, 2);
        lua_call(L, 1, 1);
    } else {
        lua_pushcfunction(L, global->function);
    }
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, 1);
    Mark(L, 2, true);
    return 1;
}

// __newindex(globals, key, value): an assignment settles the name.
int NewIndex(lua_State* L) {
    const bool lazy = Find(L, 2) != nullptr;
    if (lazy) Mark(L, 2, false);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_rawset(L, 1);
    if (lazy) Mark(L, 2, true);
    return 0;
}

}  // namespace

void SetLazyGlobals(lua_State* L, const std::vector<LazyGlobal>* globals) {
    lua_pushglobaltable(L);
    lua_createtable(L, 0, 3);
    // Room for the names a program commonly reads: grown from empty, the
    // table of settled names was rebuilt at each of a short query's first
    // reads.
    constexpr int kSettledRoom = 8;
    lua_createtable(L, 0, kSettledRoom);  // the settled names
    const std::pair<const char*, lua_CFunction> metamethods[] = {{"__index", Index}, {"__newindex", NewIndex}};
    for (const auto& [field, function] : metamethods) {
        lua_pushlightuserdata(L, const_cast<std::vector<LazyGlobal>*>(globals));
        lua_pushvalue(L, -2);
        lua_pushcclosure(L, function, 2);
        lua_setfield(L, -3, field);
    }
    lua_pop(L, 1);
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
}

}  // namespace qz
