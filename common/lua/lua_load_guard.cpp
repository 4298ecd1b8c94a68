#include "common/lua/lua_load_guard.h"

#include <algorithm>
#include <cstdio>

#include <lua.hpp>

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_pattern_guard.h"

namespace qz {

namespace {

// The steps the run's time left allows one call.
double BudgetSteps(lua_State* L) { return std::min(kMaxPatternSteps, LuaSecondsLeft(L) * kPatternStepsPerSecond); }

[[noreturn]] void RefuseText(lua_State* L, double textBytes) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "time limit: loading a text of %.0f bytes could run past the deadline; it is refused", textBytes);
    RaiseLuaBreach(L, LuaBreach::kTime, message);
}

// The reader a program gave load (upvalue 1), its pieces counted (bytes so
// far in upvalue 2, against the budget in upvalue 3).
int CountedReader(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_call(L, 0, 1);
    size_t bytes = 0;
    if (lua_type(L, -1) == LUA_TSTRING) lua_tolstring(L, -1, &bytes);
    const double total = lua_tonumber(L, lua_upvalueindex(2)) + static_cast<double>(bytes);
    lua_pushnumber(L, total);
    lua_replace(L, lua_upvalueindex(2));
    if (!LoadFitsBudget(total, lua_tonumber(L, lua_upvalueindex(3)))) RefuseText(L, total);
    return 1;
}

// load(chunk, ...) as the wrapped load (upvalue 1), weighed by its text.
int GuardedLoad(lua_State* L) {
    CheckLuaBounds(L);
    const double budget = BudgetSteps(L);
    if (lua_type(L, 1) == LUA_TSTRING) {
        size_t bytes = 0;
        lua_tolstring(L, 1, &bytes);
        if (!LoadFitsBudget(static_cast<double>(bytes), budget)) RefuseText(L, static_cast<double>(bytes));
    } else if (lua_type(L, 1) == LUA_TFUNCTION) {
        lua_pushvalue(L, 1);
        lua_pushnumber(L, 0);
        lua_pushnumber(L, budget);
        lua_pushcclosure(L, CountedReader, 3);
        lua_replace(L, 1);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    // A refusal raised by the reader was answered by load as its error, and
    // so was the parse running out of memory.
    CheckLuaBounds(L);
    if (lua_isnil(L, 1)) PassOnMemoryError(L, 2);
    return lua_gettop(L);
}

}  // namespace

bool LoadFitsBudget(double textBytes, double budgetSteps) { return textBytes * kLoadStepsPerByte <= budgetSteps; }

void GuardLoad(lua_State* L) {
    if (lua_getglobal(L, "load") == LUA_TFUNCTION) {
        lua_pushcclosure(L, GuardedLoad, 1);
        lua_setglobal(L, "load");
    } else {
        lua_pop(L, 1);
    }
}

}  // namespace qz
