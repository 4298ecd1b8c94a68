#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <utility>

#include "zel/lattice/unit.h"
#include "zel/service/lua/action_args.h"

namespace zel::actions {
namespace {

// (column, index) -> PushUnitId's text.
int PushId(lua_State* L) {
    PushUnitId(L, {static_cast<int>(lua_tointeger(L, 1)), static_cast<int>(lua_tointeger(L, 2))});
    return 1;
}

// The id text whether the function keeps the strings in a table upvalue, as
// the registered functions do, or has none; asked twice, so that the second
// answer comes from the table where the id lies within its bounds.
TEST(PushUnitId, GivesTheIdTextWithOrWithoutTheSharedTable) {
    const std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), lua_close);
    lua_State* L = state.get();
    lua_createtable(L, 0, 0);
    lua_pushcclosure(L, PushId, 1);
    lua_setglobal(L, "shared");
    lua_pushcfunction(L, PushId);
    lua_setglobal(L, "plain");
    const std::pair<int, int> ids[] = {{0, 0},    {3, 1},    {1023, 31}, {1024, 0},
                                       {0, 32},   {12, -3},  {-1, 0},    {2147483647, -2147483647 - 1}};
    for (const auto& [column, index] : ids) {
        const std::string expected = UnitIdText({column, index});
        for (const char* function : {"shared", "shared", "plain"}) {
            lua_getglobal(L, function);
            lua_pushinteger(L, column);
            lua_pushinteger(L, index);
            ASSERT_EQ(lua_pcall(L, 2, 1, 0), LUA_OK);
            ASSERT_EQ(lua_type(L, -1), LUA_TSTRING);
            EXPECT_EQ(lua_tostring(L, -1), expected) << function;
            lua_pop(L, 1);
        }
    }
    // The table holds only ids within its bounds.
    lua_getglobal(L, "shared");
    lua_getupvalue(L, -1, 1);
    int held = 0;
    for (lua_pushnil(L); lua_next(L, -2) != 0; lua_pop(L, 1)) ++held;
    EXPECT_EQ(held, 3);
}

}  // namespace
}  // namespace zel::actions
