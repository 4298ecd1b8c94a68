// The bounds that every Lua program from outside runs under, in either
// library: a deadline that protected calls and coroutines cannot catch,
// pattern searches weighed before they start, and a memory cap.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <lua.hpp>

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_pattern_guard.h"
#include "common/lua/lua_sandbox.h"

namespace {

using StatePtr = std::unique_ptr<lua_State, decltype(&lua_close)>;

// A sandboxed state with the standard libraries and the given cap.
StatePtr SandboxedState(size_t memoryLimit) {
    StatePtr state(qz::NewBoundedLuaState(memoryLimit), &lua_close);
    luaL_openlibs(state.get());
    qz::SandboxLuaState(state.get());
    return state;
}

// Runs code under a deadline ms from now; the breach it ended with.
qz::LuaBreach RunBounded(lua_State* L, const std::string& code, int ms) {
    qz::StartLuaDeadline(L, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
    int status = luaL_loadstring(L, code.c_str());
    if (status == LUA_OK) status = lua_pcall(L, 0, 0, 0);
    qz::StopLuaDeadline(L);
    lua_settop(L, 0);
    return qz::LuaBreachOf(L, status);
}

TEST(LuaBounds, CaughtErrorsDoNotOutrunTheDeadline) {
    const char* endless[] = {
        "while true do end",
        "while true do pcall(function() while true do end end) end",
        "while true do xpcall(function() while true do end end, function(e) return e end) end",
        "while true do coroutine.resume(coroutine.create(function() while true do end end)) end",
        "while true do pcall(pcall, function() while true do end end) end",
    };
    for (const char* code : endless) {
        StatePtr state = SandboxedState(0);
        EXPECT_EQ(qz::LuaBreach::kTime, RunBounded(state.get(), code, 100)) << code;
    }
}

TEST(LuaBounds, CostlyPatternSearchesAreRefused) {
    StatePtr state = SandboxedState(0);
    const char* code = "local s = ('a'):rep(4000) return s:find('.-.-.-.-.-.-b')";
    EXPECT_EQ(qz::LuaBreach::kPattern, RunBounded(state.get(), code, 10000));
    EXPECT_NE(std::string::npos, qz::LuaBreachText(state.get()).find("pattern search over 4000 bytes"));
    // A cheap search runs.
    EXPECT_EQ(qz::LuaBreach::kNone, RunBounded(state.get(), "assert(('abc'):find('b') == 2)", 10000));
    // What a search may cost follows the time the run has left: 1.6e9 steps
    // are within the fixed budget but would outlast a 10 s deadline.
    const struct {
        int bytes;
        int deadlineMs;
        qz::LuaBreach breach;
    } searches[] = {{40000, 10000, qz::LuaBreach::kPattern}, {5000, 10000, qz::LuaBreach::kNone},
                    {5000, 100, qz::LuaBreach::kPattern}};
    for (const auto& c : searches) {
        const std::string search = "local s = ('a'):rep(" + std::to_string(c.bytes) + ") return s:find('.-b')";
        EXPECT_EQ(c.breach, RunBounded(state.get(), search.c_str(), c.deadlineMs)) << c.bytes << " " << c.deadlineMs;
    }
}

TEST(LuaBounds, TheCapRefusesMemoryEvenWhenTheErrorIsCaught) {
    StatePtr state = SandboxedState(size_t{8} << 20);
    EXPECT_EQ(qz::LuaBreach::kMemory, RunBounded(state.get(), "local s = ('x'):rep(16 * 1024 * 1024)", 10000));
    // Whatever catches the memory error, the run ends with it: the code
    // after the catch never runs.
    const char* caught[] = {
        "pcall(function() local s = ('x'):rep(16 * 1024 * 1024) end) while true do end",
        "pcall(function() local t = {} for i = 1, 1e8 do t[i] = i end end) while true do end",
        "xpcall(function() local s = ('x'):rep(16 * 1024 * 1024) end, function(e) return e end) while true do end",
        "coroutine.resume(coroutine.create(function() local s = ('x'):rep(16 * 1024 * 1024) end)) "
        "while true do end",
        "pcall(coroutine.wrap(function() local s = ('x'):rep(16 * 1024 * 1024) end)) while true do end",
        "pcall(pcall, function() local s = ('x'):rep(16 * 1024 * 1024) end) while true do end",
        "pcall(load, function() return ('x'):rep(16 * 1024 * 1024) end) while true do end",
    };
    for (const char* code : caught) {
        EXPECT_EQ(qz::LuaBreach::kMemory, RunBounded(state.get(), code, 10000)) << code;
        EXPECT_TRUE(qz::LuaMemoryRefused(state.get())) << code;
    }
    // A program's own errors are caught as before, even one that reads as
    // the memory error.
    const char* goesOn[] = {
        "assert(not pcall(error, 'x'))",
        "assert(not pcall(error, 'not enough memory'))",
        "local ok, e = pcall(error, {}) assert(not ok and type(e) == 'table')",
        "local ok, e = coroutine.resume(coroutine.create(function() error('x') end)) assert(not ok)",
        "assert(load('syntax error here') == nil)",
    };
    for (const char* code : goesOn) EXPECT_EQ(qz::LuaBreach::kNone, RunBounded(state.get(), code, 10000)) << code;
    // An allocation the cap refused that Lua's emergency collection then
    // made room for raised nothing: the program goes on.
    EXPECT_EQ(qz::LuaBreach::kNone,
              RunBounded(state.get(),
                         "collectgarbage('stop') local s = ('x'):rep(1024 * 1024) "
                         "for i = 1, 64 do local t = s .. i end collectgarbage('restart')",
                         10000));
    EXPECT_TRUE(qz::LuaMemoryRefused(state.get()));
    EXPECT_EQ(qz::LuaBreach::kNone, RunBounded(state.get(), "local s = ('x'):rep(1024)", 10000));
    EXPECT_FALSE(qz::LuaMemoryRefused(state.get()));
    // A cap set later counts what the state holds already.
    qz::SetLuaMemoryLimit(state.get(), qz::LuaBytesInUse(state.get()) + 4096);
    EXPECT_EQ(qz::LuaBreach::kMemory, RunBounded(state.get(), "local s = ('x'):rep(65536)", 10000));
    qz::SetLuaMemoryLimit(state.get(), 0);
    EXPECT_EQ(qz::LuaBreach::kNone, RunBounded(state.get(), "local s = ('x'):rep(65536)", 10000));
}

TEST(PatternWorstCase, GrowsWithTheRepeatedItemsOfThePattern) {
    const std::string longPattern = std::string(100000, 'a') + ".b";
    struct Case {
        const char* pattern;
        size_t subject;
        bool refused;
    };
    const Case cases[] = {
        {"abc", 100000000, false},         // no repetition: one pass per start
        {"%s+", 50000, false},             // one repetition over a modest text
        {"a*b", 1000000, true},            // quadratic over a megabyte
        {"^(%S+)%s", 1000000, false},      // anchored: no start positions
        {"^%s*(.-)%s*$", 1000, false},
        {"^%s*(.-)%s*$", 100000, true},
        {".-.-.-b", 20000, true},
        {"[%]]*x", 1000000, true},         // a set holding "]" is one item
        {"%b()%b()", 10000, true},
        {"(a)%1*", 1000000, true},
        {"%f[%w]%w", 10000000, false},
        // Every start tries each item of a long pattern.
        {"aaaaaaaaaaaaaaaaaaaa.b", 100000000, false},
        {longPattern.c_str(), 10000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(c.refused, qz::PatternWorstCaseSteps(c.pattern, c.subject) > qz::kMaxPatternSteps);
    }
}

TEST(PatternWorstCase, APlainSearchCostsTheTextSoughtAtEveryStart) {
    struct Case {
        size_t text;
        size_t subject;
        bool refused;
    };
    const Case cases[] = {
        {3, 100000000, false},
        {1000000, 100000000, true},
        {100000000, 1000, false},  // longer than the subject: nothing to compare
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.refused, qz::PlainSearchSteps(c.text, c.subject) > qz::kMaxPatternSteps);
    }
}

}  // namespace
