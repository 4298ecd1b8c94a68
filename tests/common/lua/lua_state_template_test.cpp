// A prepared Lua state handed out again: each time as it was prepared, one
// holder at a time, its memory counted and capped as a fresh state's.
#include <gtest/gtest.h>

#include <string>

#include <lua.hpp>

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_state_template.h"

namespace {

// A library function with a counter as its upvalue: 1, 2, 3, ...
int Counter(lua_State* L) {
    const lua_Integer next = lua_tointeger(L, lua_upvalueindex(1)) + 1;
    lua_pushinteger(L, next);
    lua_copy(L, -1, lua_upvalueindex(1));
    return 1;
}

// Every library, the debug library too, so that a test can reach what a
// program never does; and the counter.
bool PrepareWithEverything(lua_State* L) {
    luaL_openlibs(L);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, Counter, 1);
    lua_setglobal(L, "count");
    return true;
}

constexpr size_t kRoom = size_t{256} << 10;

// Runs code; "" when it ran, else its error.
std::string RunCode(lua_State* L, const std::string& code) {
    std::string error;
    if (luaL_dostring(L, code.c_str()) != LUA_OK) error = lua_tostring(L, -1);
    lua_settop(L, 0);
    return error;
}

TEST(LuaStateTemplate, NothingAProgramChangedIsThereAtTheNextTake) {
    qz::LuaStateTemplate kept(PrepareWithEverything, kRoom);
    const struct {
        const char* change;
        const char* pristine;  // holds in the prepared state only
    } cases[] = {
        {"x = 1", "assert(x == nil)"},
        {"string.upper = nil", "assert(('a'):upper() == 'A')"},
        {"getmetatable('').__index = {}; getmetatable('').__add = function() return 7 end",
         "assert(('a'):rep(2) == 'aa' and not pcall(function() return 'a' + {} end))"},
        {"setmetatable(_G, {__index = function() return 1 end})", "assert(getmetatable(_G) == nil and y == nil)"},
        {"package.loaded.string = nil; package.loaded.mine = {}",
         "assert(package.loaded.string == string and package.loaded.mine == nil)"},
        {"debug.getregistry().mark = 1; debug.getregistry()._LOADED = {}",
         "assert(debug.getregistry().mark == nil and debug.getregistry()._LOADED == package.loaded)"},
        {"count(); count()", "assert(count() == 1)"},
        {"debug.setupvalue(count, 1, 41)", "assert(count() == 1)"},
        {"collectgarbage('stop'); collectgarbage('generational')",
         "assert(collectgarbage('isrunning') and collectgarbage('incremental') == 'incremental')"},
        {"local t = {} for i = 1, 20000 do t[i] = {i} end; big = t", "assert(big == nil)"},
    };
    for (const auto& c : cases) {
        lua_State* L = kept.Take(0);
        ASSERT_NE(nullptr, L) << c.change;
        ASSERT_EQ("", RunCode(L, c.change)) << c.change;
        lua_close(L);
        L = kept.Take(0);
        ASSERT_NE(nullptr, L);
        EXPECT_EQ("", RunCode(L, c.pristine)) << c.change;
        lua_close(L);
    }
}

TEST(LuaStateTemplate, TheStateIsHandedToOneHolderAtATime) {
    qz::LuaStateTemplate kept(PrepareWithEverything, kRoom);
    lua_State* first = kept.Take(0);
    ASSERT_NE(nullptr, first);
    // Out: a caller makes a state of its own.
    EXPECT_EQ(nullptr, kept.Take(0));
    lua_close(first);
    EXPECT_EQ(first, kept.Take(0));
    lua_close(first);
}

TEST(LuaStateTemplate, AStateThatDoesNotFitItsRegionIsNotKept) {
    qz::LuaStateTemplate kept(PrepareWithEverything, 4096);
    EXPECT_EQ(nullptr, kept.Take(0));
    EXPECT_EQ(nullptr, kept.Take(0));
    qz::LuaStateTemplate failing([](lua_State*) { return false; }, kRoom);
    EXPECT_EQ(nullptr, failing.Take(0));
}

// Each holder gets the prepared state's count and the cap it asks for; a
// program that met the cap leaves no refusal behind.
TEST(LuaStateTemplate, MemoryIsCountedAndCappedAsInAFreshState) {
    qz::LuaStateTemplate kept(PrepareWithEverything, kRoom);
    lua_State* L = kept.Take(0);
    ASSERT_NE(nullptr, L);
    const size_t prepared = qz::LuaBytesInUse(L);
    EXPECT_EQ(static_cast<size_t>(lua_gc(L, LUA_GCCOUNT)) * 1024 + static_cast<size_t>(lua_gc(L, LUA_GCCOUNTB)),
              prepared);
    lua_close(L);

    L = kept.Take(prepared + (size_t{1} << 20));
    EXPECT_EQ(prepared, qz::LuaBytesInUse(L));
    EXPECT_NE("", RunCode(L, "local t = {} for i = 1, 1e6 do t[i] = {} end"));
    EXPECT_TRUE(qz::LuaMemoryRefused(L));
    lua_close(L);

    L = kept.Take(0);
    EXPECT_EQ(prepared, qz::LuaBytesInUse(L));
    EXPECT_EQ(prepared, qz::LuaPeakBytes(L));
    EXPECT_FALSE(qz::LuaMemoryRefused(L));
    EXPECT_EQ("", RunCode(L, "local t = {} for i = 1, 1e5 do t[i] = {} end"));
    lua_close(L);
}

}  // namespace
