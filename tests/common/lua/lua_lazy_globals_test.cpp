// Globals made on first read read as if set at the start: an assignment
// before the first read stands, a name is made once, and a memory error
// while a name is made, caught by the program, leaves it to be made at the
// next read instead of nil for the rest of the state's life.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_lazy_globals.h"

namespace {

using StatePtr = std::unique_ptr<lua_State, decltype(&lua_close)>;

// Makings of "Thing" that run out of memory before the next one succeeds.
int g_failingMakings = 0;

int MakeThing(lua_State* L) {
    if (g_failingMakings > 0) {
        --g_failingMakings;
        lua_newuserdatauv(L, size_t{1} << 30, 0);  // past the state's cap
    }
    lua_pushstring(L, "made");
    return 1;
}

// "Thing" made, "math" opened on first read.
const std::vector<qz::LazyGlobal> kGlobals = {
    {"Thing", MakeThing, false, true},
    {LUA_MATHLIBNAME, luaopen_math, true},
};

// A capped state without a deadline, as a host's own lattice runs: nothing
// ends the run when the program catches its memory error.
StatePtr LazyState() {
    StatePtr state(qz::NewBoundedLuaState(size_t{64} << 20), &lua_close);
    luaL_requiref(state.get(), LUA_GNAME, luaopen_base, 1);
    lua_pop(state.get(), 1);
    qz::SetLazyGlobals(state.get(), &kGlobals);
    return state;
}

std::string Answer(lua_State* L, const char* program) {
    if (luaL_dostring(L, program) != LUA_OK) return std::string("error: ") + lua_tostring(L, -1);
    const std::string result = lua_tostring(L, -1) ? lua_tostring(L, -1) : "<no text>";
    lua_settop(L, 0);
    return result;
}

TEST(LuaLazyGlobals, ANameReadsAsIfSetAtTheStartWhateverItsFirstMakingMet) {
    struct Case {
        int failingMakings;
        const char* program;
        const char* result;
    };
    const Case cases[] = {
        // The making that ran out of memory is caught; the next read makes it.
        {1, "local ok = pcall(function() return Thing end) return tostring(ok) .. ' ' .. tostring(Thing)",
         "false made"},
        {2, "pcall(function() return Thing end) pcall(function() return Thing end) return Thing", "made"},
        // An uncaught one ends the program; a later one of the state finds it.
        {1, "return Thing", "error: not enough memory"},
        // Assignments before and after the first read stand.
        {0, "Thing = nil return tostring(Thing)", "nil"},
        {0, "Thing = 5 return tostring(Thing)", "5"},
        {0, "local first = Thing Thing = nil return first .. ' ' .. tostring(Thing)", "made nil"},
        {0, "math = nil return tostring(math)", "nil"},
        {0, "local m = math return tostring(m == math and type(m.floor))", "function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        StatePtr state = LazyState();
        g_failingMakings = c.failingMakings;
        EXPECT_EQ(Answer(state.get(), c.program), c.result);
        EXPECT_EQ(g_failingMakings, 0);
        if (std::string(c.result).rfind("error", 0) == 0) {
            EXPECT_EQ(Answer(state.get(), "return Thing"), "made");
        }
    }
}

}  // namespace
