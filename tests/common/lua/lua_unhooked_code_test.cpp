// Code from outside stays inside its deadline and memory cap where Lua's
// hook does not run: finalizers, message handlers, closing code of
// coroutines, the loops of C library functions and the JSON module.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <lua.hpp>

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_libraries.h"
#include "common/lua/lua_sandbox.h"
#include "support/captured_output.h"

extern "C" int luaopen_cjson(lua_State* L);

namespace {

using StatePtr = std::unique_ptr<lua_State, decltype(&lua_close)>;
using Clock = std::chrono::steady_clock;

constexpr size_t kCap = size_t{64} << 20;

// A sandboxed state as the servers make one: standard libraries, the JSON
// module as the grammar library opens it, a 64 MB cap.
StatePtr GuardedState() {
    StatePtr state(qz::NewBoundedLuaState(kCap), &lua_close);
    lua_State* L = state.get();
    luaL_openlibs(L);
    luaL_requiref(L, "cjson", luaopen_cjson, 1);
    lua_pop(L, 1);
    qz::SandboxLuaState(L);
    return state;
}

struct Outcome {
    qz::LuaBreach breach;
    int status;
    std::string error;
    double seconds;
};

// Runs code under a deadline ms from now.
Outcome RunCode(lua_State* L, const std::string& code, int ms) {
    const Clock::time_point start = Clock::now();
    qz::StartLuaDeadline(L, start + std::chrono::milliseconds(ms));
    int status = luaL_loadstring(L, code.c_str());
    if (status == LUA_OK) status = lua_pcall(L, 0, 0, 0);
    Outcome outcome{qz::LuaBreachOf(L, status), status, "", 0};
    if (status != LUA_OK && lua_type(L, -1) == LUA_TSTRING) outcome.error = lua_tostring(L, -1);
    qz::StopLuaDeadline(L);
    lua_settop(L, 0);
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return outcome;
}

// Each attack ends at its deadline, or with the memory error, within a
// second past it; the state then runs the next program.
void ExpectEndsInBounds(const char* code, int ms, qz::LuaBreach expected) {
    SCOPED_TRACE(code);
    StatePtr state = GuardedState();
    const Outcome outcome = RunCode(state.get(), code, ms);
    EXPECT_EQ(expected, outcome.breach) << outcome.error;
    EXPECT_LT(outcome.seconds, ms / 1000.0 + 1.0);
    const Outcome next = RunCode(state.get(), "local t = {} for i = 1, 1000 do t[i] = i end assert(#t == 1000)", 5000);
    EXPECT_EQ(LUA_OK, next.status) << next.error;
}

TEST(UnhookedCode, HookOffAttacksEndAtTheDeadline) {
    const char* attacks[] = {
        // xpcall's handler after a time-limit error and after an ordinary one.
        "xpcall(function() while true do end end, function() while true do end end)",
        "xpcall(error, function() while true do end end)",
        // The closing code of a coroutine that the deadline ended.
        "coroutine.wrap(function()\n"
        "  local x <close> = setmetatable({}, {__close = function() while true do end end})\n"
        "  while true do end\n"
        "end)()",
        "local co = coroutine.create(function()\n"
        "  local x <close> = setmetatable({}, {__close = function() while true do end end})\n"
        "  while true do end\n"
        "end)\n"
        "local c <close> = setmetatable({}, {__close = function() coroutine.close(co) end})\n"
        "coroutine.resume(co)",
        // Table functions whose loops allocate nothing.
        "table.move({}, 1, 1e15, 2)",
        "table.insert(setmetatable({}, {__len = function() return 1e15 end}), 1, 0)",
        "table.remove(setmetatable({}, {__len = function() return 1e15 end}), 1)",
        "table.concat(setmetatable({}, {__index = table.concat, __len = rawlen}), '', 1, 1e12)",
        "local s = getmetatable('') s.__len = function() return 1e15 end s.__index = string.sub\n"
        "table.concat('', '', 1, 1e12)",
        // A C comparator: no Lua instruction runs while it sorts.
        "local t = {} for i = 1, 100000 do t[i] = i end\n"
        "while true do table.sort(t, rawequal) end",
        // The JSON encoder weighs a table whose parts are shared many times
        // over before it writes; the weighing looks at the deadline.
        "local t = {1} for i = 1, 40 do t = {t, t} end cjson.encode(t)",
    };
    for (const char* code : attacks) ExpectEndsInBounds(code, 300, qz::LuaBreach::kTime);
}

// One C call whose cost its input sets is weighed before it starts and
// refused at once, whatever catches the refusal: a plain search and a long
// pattern over ten megabytes, a text to load longer than the time left
// allows to parse, given whole or in pieces.
TEST(UnhookedCode, OneCallAttacksAreRefusedBeforeTheyStart) {
    const struct {
        const char* code;
        qz::LuaBreach breach;
    } attacks[] = {
        {"local s = string.rep('a', 1e7) return s:find(string.rep('a', 1e5) .. 'b', 1, true)",
         qz::LuaBreach::kPattern},
        {"local s = string.rep('a', 1e7) return s:find(string.rep('a', 1e5) .. '.b')", qz::LuaBreach::kPattern},
        {"local s = string.rep('a', 1e7) pcall(string.find, s, string.rep('a', 1e5) .. 'b', 1, true) "
         "while true do end",
         qz::LuaBreach::kPattern},
        {"pcall(load, string.rep('x = 1 ', 4e6)) while true do end", qz::LuaBreach::kTime},
        {"local piece = '--' .. string.rep('x', 1e5) .. '\\n' "
         "pcall(load, function() return piece end) while true do end",
         qz::LuaBreach::kTime},
    };
    for (const auto& attack : attacks) ExpectEndsInBounds(attack.code, 1000, attack.breach);
}

// A load that runs out of memory answers Lua's memory error as a value; the
// run ends with it all the same, whatever catches it, rather than parse
// again out of the hook's reach.
TEST(UnhookedCode, ALoadOutOfMemoryEndsTheRun) {
    const char* attacks[] = {
        "local f = string.rep('x=1 ', 5e6) pcall(load, f) while true do end",
        "local f = string.rep('x=1 ', 5e6) while true do load(f) end",
        "pcall(load, function() return string.rep('x', 1 << 30) end) while true do end",
    };
    for (const char* code : attacks) ExpectEndsInBounds(code, 20000, qz::LuaBreach::kMemory);
}

TEST(UnhookedCode, LongSortOfNumbersEndsAtTheDeadline) {
    StatePtr state = GuardedState();
    const Outcome fill =
        RunCode(state.get(), "t = {} for i = 1, 2000000 do t[i] = (i * 7919) % 1000003 end", 60000);
    ASSERT_EQ(LUA_OK, fill.status) << fill.error;
    const Outcome sort = RunCode(state.get(), "table.sort(t)", 100);
    EXPECT_EQ(qz::LuaBreach::kTime, sort.breach) << sort.error;
    EXPECT_LT(sort.seconds, 0.6);
}

TEST(UnhookedCode, JsonTextsPastTheCapFailAsMemory) {
    const char* attacks[] = {
        "local t = {1} for i = 1, 27 do t = {t, t} end cjson.encode(t)",
        "cjson.encode_sparse_array(false, 0) cjson.encode({[2^40] = 1})",
        "local big = ('x'):rep(20 * 1024 * 1024) cjson.encode({big})",
        "local c = cjson.new() c.encode_sparse_array(false, 0) c.encode({[2^40] = 1})",
    };
    for (const char* code : attacks) ExpectEndsInBounds(code, 20000, qz::LuaBreach::kMemory);
}

TEST(UnhookedCode, RefusedCallsFailCleanlyAndLeaveTheStateUsable) {
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"setmetatable({}, {__gc = function() while true do end end})", "__gc"},
        {"setmetatable({}, {__gc = false})", "__gc"},
        {"cjson.decode_max_depth(1e9) cjson.decode(('['):rep(100000) .. (']'):rep(100000))", "between 1 and 1000"},
        {"cjson.encode_max_depth(1e9) local t = {} for i = 1, 200000 do t = {t} end cjson.encode(t)",
         "between 1 and 1000"},
        {"cjson.new().decode_max_depth(100000)", "between 1 and 1000"},
        {"cjson.decode(('['):rep(100000) .. (']'):rep(100000))", "too many nested"},
        {"local t = {} for i = 1, 200000 do t = {t} end cjson.encode(t)", "excessive nesting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        StatePtr state = GuardedState();
        const Outcome outcome = RunCode(state.get(), c.code, 10000);
        EXPECT_EQ(qz::LuaBreach::kNone, outcome.breach);
        EXPECT_NE(std::string::npos, outcome.error.find(c.error)) << outcome.error;
        EXPECT_EQ(LUA_OK, RunCode(state.get(), "assert(cjson.decode('[1]')[1] == 1)", 5000).status);
    }
}

// What the guards wrap still answers as before.
TEST(UnhookedCode, GuardedFunctionsAnswerAsLuas) {
    const char* checks[] = {
        "local ok, a, b = xpcall(function(x) return x, 2 end, print, 1) assert(ok and a == 1 and b == 2)",
        "local ok, e = xpcall(error, function(m) return 'handled ' .. m end, 'x') assert(not ok and e == 'handled x')",
        "local ok, e = xpcall(error, function() error('again') end, 'x')\n"
        "assert(not ok and e == 'error in error handling')",
        "local f = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) return b * 2 end)\n"
        "assert(f(1) == 2 and f(5) == 10)",
        "local closed = false\n"
        "local ok, e = pcall(coroutine.wrap(function()\n"
        "  local x <close> = setmetatable({}, {__close = function() closed = true end}) error('stop')\n"
        "end))\n"
        "assert(not ok and e:find(':3: stop') and closed)",
        "assert(getmetatable(setmetatable({}, {__index = {a = 1}})).__index.a == 1)",
        "local t = {1, 2, 3} assert(table.move(t, 1, 3, 2) == t and t[4] == 3 and t[2] == 1)",
        "local p = setmetatable({}, {__index = function(_, i) return i <= 3 and 'x' .. i or nil end,\n"
        "                            __len = function() return 3 end})\n"
        "assert(table.concat(p, ',') == 'x1,x2,x3')",
        "local d = {} assert(table.move(setmetatable({5, 6}, {}), 1, 2, 1, d) == d and d[2] == 6)",
        "local t = setmetatable({3, 1, 2}, {}) table.sort(t) assert(t[1] == 1 and t[3] == 3)",
        "local t = {} for i = 1, 70000 do t[i] = -i end table.sort(t) assert(t[1] == -70000)",
        "local t = setmetatable({1, 2}, {}) table.insert(t, 1, 0) assert(table.remove(t, 1) == 0 and #t == 2)",
        "assert(string.rep('', 1e15) == '' and ('ab'):rep(3, '-') == 'ab-ab-ab')",
        "assert(cjson.encode({1, 'a\\n'}) == '[1,\"a\\\\n\"]' and cjson.decode('{\"a\":[true]}').a[1])",
        "assert(cjson.decode_max_depth(5) == 5 and not pcall(cjson.decode, '[[[[[[1]]]]]]'))",
        "local parts, i = {'return ', '4', '2'}, 0\n"
        "assert(load(function() i = i + 1 return parts[i] end)() == 42 and load('return 7')() == 7)\n"
        "local f, message = load('x =') assert(f == nil and message:find('expected'))",
    };
    for (const char* code : checks) {
        StatePtr state = GuardedState();
        const Outcome outcome = RunCode(state.get(), code, 10000);
        EXPECT_EQ(LUA_OK, outcome.status) << code << ": " << outcome.error;
    }
}

TEST(UnhookedCode, PrintWritesWithinTheRunsBudget) {
    StatePtr state(qz::NewBoundedLuaState(kCap), &lua_close);
    lua_State* L = state.get();
    qz::OpenGuardedLibraries(L);
    qz::SandboxLuaState(L);
    const std::string line = "local line = ('x'):rep(1024 * 1024) for i = 1, 10 do print(line, i) end";
    std::string text;
    {
        qztest::CapturedOutput output;
        EXPECT_EQ(LUA_OK, RunCode(L, line, 10000).status);
        EXPECT_EQ(LUA_OK, RunCode(L, "print('next', 1)", 10000).status);
        text = output.Text();
    }
    EXPECT_LT(text.size(), 2 * qz::kLoggedPrintBytesPerRun);
    EXPECT_EQ(1u, qztest::CountOccurrences(text, "the rest is left out of the log"));
    // A new run prints afresh.
    EXPECT_EQ(1u, qztest::CountOccurrences(text, "next\t1\n"));
    // Outside a run (a host's own script) print is not bounded.
    {
        qztest::CapturedOutput output;
        ASSERT_EQ(LUA_OK, luaL_dostring(L, "print(('y'):rep(200000))"));
        EXPECT_EQ(200001u, output.Text().size());
    }
}

}  // namespace
