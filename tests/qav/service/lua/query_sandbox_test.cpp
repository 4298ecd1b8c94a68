// Query programs run without file or process access.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <lua.hpp>

#include "common/lua/lua_bounds.h"
#include "qav/search/qav_search.h"
#include "qav/service/lua/query_functions.h"
#include "qav/service/lua/query_state.h"

namespace {

// Each test gets its own search_ member, built in SetUp and exited in TearDown, so a global that
// one test assigns does not reach the next test.
class QuerySandbox : public testing::Test {
protected:
    void SetUp() override {
        // An ASSERT failing in SetUp keeps the test body from running with L still null.
        ASSERT_TRUE(search_.QAVSearchInit(false));
        L = search_.LuaState();
    }
    void TearDown() override { search_.QAVSearchExit(); }

    // The error text of a failed chunk; "" when it ran.
    std::string Run(const std::string& code) {
        std::string error;
        // A failed chunk leaves its error object on the top of the stack, and lua_tostring reads
        // its text from there.
        if (luaL_dostring(L, code.c_str()) != LUA_OK) error = lua_tostring(L, -1);
        // Clearing the stack after every chunk keeps results and error values from piling up,
        // since a test runs many chunks in the same state.
        lua_settop(L, 0);
        return error;
    }

    // Building the search with qav::NewQueryState makes L a query state, which carries the sandbox
    // these tests check.
    qav::CQAVSearch search_{qav::NewQueryState};
    lua_State* L = nullptr;
};

TEST_F(QuerySandbox, FileAndProcessAccessRaisesErrors) {
    const char* refused[] = {
        "io.open('/etc/hostname')",
        "io.write('x')",
        "os.execute('true')",
        "os.remove('x')",
        "os.getenv('HOME')",
        "dofile('x.lua')",
        "loadfile('x.lua')",
        "require('io')",
        "package.loadlib('libc.so.6', 'system')",
        "debug.getregistry()",
    };
    // Any non-empty error text counts: only the raising is checked, not which message comes back.
    for (const char* code : refused) EXPECT_NE("", Run(code)) << code;
}

TEST_F(QuerySandbox, OrdinaryLuaAndTheClockStillWork) {
    const char* allowed[] = {
        "assert(os.time() > 0)",
        "assert(os.clock() >= 0)",
        "assert(#os.date('%Y') == 4)",
        "assert(load('return 1 + 1')() == 2)",
        "assert(load('return x', 'chunk', 't', {x = 5})() == 5)",
        "assert(string.format('%d', 3) == '3' and math.max(1, 2) == 2 and table.concat({'a', 'b'}) == 'ab')",
        "assert(coroutine.wrap(function() coroutine.yield(1) end)() == 1)",
    };
    // os.time, os.clock and os.date must work while os.execute and os.remove fail, so os is
    // trimmed rather than removed.
    for (const char* code : allowed) EXPECT_EQ("", Run(code)) << code;
}

// Libraries and query functions made on first read behave as globals set
// at the start: every name is there, an assignment before the first read
// stands, and an unknown name fails as before.
TEST_F(QuerySandbox, GlobalsMadeOnFirstUseReadAsThoughSetAtTheStart) {
    // This loop reads each name before any chunk runs, and it requires the exact C function from
    // the table, not a wrapper around it.
    for (const qav::QueryFunction& entry : qav::QueryFunctionTable()) {
        EXPECT_EQ(LUA_TFUNCTION, lua_getglobal(L, entry.name)) << entry.name;
        EXPECT_EQ(entry.function, lua_tocfunction(L, -1)) << entry.name;
        lua_pop(L, 1);
    }
    const struct {
        const char* code;
        const char* error;  // a part of the error, "" for none
    } cases[] = {
        {"assert(Output == WebPrint and Output == Output and type(GetKV) == 'function')", ""},
        {"assert(math.pi > 3 and utf8.char(65) == 'A' and table.unpack({7}) == 7)", ""},
        {"assert(coroutine.wrap(function() return math.floor(2.5) end)() == 2)", ""},
        {"assert(package == nil and rawget(_G, 'io') == nil and NoSuchName == nil)", ""},
        {"NoSuchFunction(1)", "attempt to call a nil value (global 'NoSuchFunction')"},
        {"Output = nil; Output(1)", "attempt to call a nil value (global 'Output')"},
        {"local m = math; math = nil; assert(m.pi and math == nil); math.floor(1)", "global 'math'"},
        {"math = 5; assert(math == 5); GetOrg = print; assert(GetOrg == print)", ""},
        {"_G[1] = 2; assert(_G[1] == 2 and _G[true] == nil)", ""},
        {"assert(getmetatable(_G) == false); setmetatable(_G, nil)", "protected metatable"},
    };
    // All cases share one Lua state and run in order, so an assignment in one row (Output = nil,
    // math = nil) stands for the rows after it.
    for (const auto& c : cases) {
        const std::string error = Run(c.code);
        // An empty expected error means the chunk must succeed; otherwise the expected text need
        // only appear somewhere within the error.
        if (*c.error == '\0')
            EXPECT_EQ("", error) << c.code;
        else
            EXPECT_NE(std::string::npos, error.find(c.error)) << c.code << ": " << error;
    }
}

// Code where Lua's hook does not run ends at the deadline in a query state
// as a query gets it, whose table library is opened when first read.
TEST_F(QuerySandbox, CodeOutsideTheHookEndsAtTheDeadline) {
    const char* attacks[] = {
        "table.move({}, 1, 1e15, 2)",
        "xpcall(function() while true do end end, function() while true do end end)",
    };
    for (const char* code : attacks) {
        // The deadline is 200 ms and the bound is 1200 ms, which leaves slack for a busy machine
        // but still fails a chunk that never ends.
        const auto start = std::chrono::steady_clock::now();
        qz::StartLuaDeadline(L, start + std::chrono::milliseconds(200));
        const int status = luaL_dostring(L, code);
        // The status must be classed as a time breach, not as an ordinary Lua error.
        EXPECT_EQ(qz::LuaBreach::kTime, qz::LuaBreachOf(L, status)) << code;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200)) << code;
        // Each case stops its own deadline, so a leftover deadline cannot end the next case or the
        // __gc check below.
        qz::StopLuaDeadline(L);
        lua_settop(L, 0);
    }
    // No deadline is active here, so this passes only if the chunk returns an error naming __gc
    // instead of looping.
    EXPECT_NE(std::string::npos, Run("setmetatable({}, {__gc = function() while true do end end})").find("__gc"));
}

TEST_F(QuerySandbox, BinaryChunksAreNotLoaded) {
    // string.dump output must be refused under the default mode and also when mode 'b' is
    // requested; the second assert's message shows which one was honoured.
    EXPECT_EQ("", Run("local f, err = load(string.dump(function() return 1 end))\n"
                      "assert(f == nil and err:find('binary'), err)\n"
                      "f, err = load(string.dump(function() return 1 end), 'c', 'b')\n"
                      "assert(f == nil, 'mode b was honoured')"));
}

}  // namespace
