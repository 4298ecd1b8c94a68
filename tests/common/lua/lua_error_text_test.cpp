// What a run's caller says of the error value a program raised, whatever
// its kind: error() takes any value.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <lua.hpp>

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_error_text.h"

namespace {

TEST(LuaErrorText, SaysEveryKindOfErrorValue) {
    const struct {
        const char* code;
        const char* text;
    } cases[] = {
        {"error('x', 0)", "x"},
        {"error('x')", "[string \"error('x')\"]:1: x"},
        {"error(42)", "42"},
        {"error(1.5)", "1.5"},
        {"error()", "error object is a nil value"},
        {"error({})", "error object is a table value"},
        {"error(true)", "error object is a boolean value"},
        {"error(print)", "error object is a function value"},
        {"error(setmetatable({}, {__tostring = function() return 'said' end}))", "said"},
        {"error(setmetatable({}, {__name = 'Named'}))", "error object is a table value"},
        // A __tostring that fails, or gives no text, says nothing of its own.
        {"error(setmetatable({}, {__tostring = function() error('again') end}))", "error object is a table value"},
        {"error(setmetatable({}, {__tostring = function() return {} end}))", "error object is a table value"},
        // Its loop ends with the run's deadline.
        {"error(setmetatable({}, {__tostring = function() while true do end end}))", "error object is a table value"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<lua_State, decltype(&lua_close)> state(qz::NewBoundedLuaState(0), &lua_close);
        lua_State* L = state.get();
        luaL_openlibs(L);
        qz::StartLuaDeadline(L, std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
        ASSERT_NE(LUA_OK, luaL_dostring(L, c.code)) << c.code;
        const int top = lua_gettop(L);
        EXPECT_EQ(c.text, qz::LuaErrorText(L, -1)) << c.code;
        EXPECT_EQ(top, lua_gettop(L)) << c.code;
    }
}

// A number on the stack stays a number: the caller may still read it as one.
TEST(LuaErrorText, LeavesTheValueAsItWas) {
    std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
    lua_pushinteger(state.get(), 42);
    EXPECT_EQ("42", qz::LuaErrorText(state.get(), 1));
    EXPECT_EQ(1, lua_gettop(state.get()));
    EXPECT_TRUE(lua_isinteger(state.get(), 1));
}

}  // namespace
