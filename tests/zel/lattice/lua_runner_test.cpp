/*
 * Tests the runner that executes Lua text on a lattice's Lua state. When the code fails, the
 * runner writes a report to the lattice's msgBuff, to its "Log" key values, to the library's
 * MessageLog and to standard output. Each report is prefixed by the network bound with lua_setnet.
 * The fixture moves into a temporary folder before LatticeInit and returns to the old one in
 * TearDown, so any dump file lands in that folder. Other tests cover stack balance across many
 * runs, the chunk cache and keyed chunks, truncation of the message buffer, and RunLua_Func
 * calling a global function from a file.
 */
#include "zel/lattice/lua_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <lua.hpp>

#include <cstring>
#include <string>

#include "support/test_support.h"
#include "zel/lattice/error_msg.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/lua_slots.h"
#include "zel/lattice/scripting_hooks.h"
#include "zellib.h"

namespace zel {
namespace {

using qztest::ReadFile;
using qztest::TempDir;

// Stands for a rule network: only its name is read.
struct FakeNet {
    const char* name;
};
// The opaque network pointer is cast back to FakeNet, so every pointer passed to lua_setnet here
// must be a FakeNet.
const char* NameOfFakeNet(const void* net) { return static_cast<const FakeNet*>(net)->name; }

// A set-up lattice with output capture on, run in a temporary working
// folder where dump files land.
class Runner : public ::testing::Test {
protected:
    void SetUp() override {
        // The old folder is saved first so TearDown can return to it; getcwd gives null if the
        // path is longer than the 4096-byte buffer.
        ASSERT_NE(getcwd(oldCwd_, sizeof oldCwd_), nullptr);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        // The namer and message output are set before LatticeInit and undone after LatticeExit, so
        // later tests start without them.
        SetRuleNetNamer(NameOfFakeNet);
        g_bIsOutMsg = true;
        ASSERT_TRUE(lattice_.LatticeInit(true));
        // The state belongs to the lattice and is only valid between LatticeInit and LatticeExit.
        L = lattice_.L;
    }
    void TearDown() override {
        lattice_.LatticeExit(true);
        g_bIsOutMsg = false;
        SetRuleNetNamer(nullptr);
        ASSERT_EQ(chdir(oldCwd_), 0);
    }

    // Runs code and gives what it printed to standard output.
    std::string RunPrinting(const char* code) {
        // Capturing around the run keeps everything the run prints, error reports included;
        // RunLua_Code still returns true for failing code when a lattice exists, which the tests
        // below rely on.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(RunLua_Code(L, code));
        return testing::internal::GetCapturedStdout();
    }

    TempDir dir_;
    char oldCwd_[4096] = "";
    CLattice lattice_;
    lua_State* L = nullptr;
    FakeNet np_{"NP"};
};

TEST_F(Runner, FailingCodeIsReportedUnderItsNetwork) {
    lua_setnet(L, &np_);
    const char* code = "local x = = 1";
    const std::string printed = RunPrinting(code);
    const std::string messages = lattice_.msgBuff;
    // rfind from position 0 can only match at the very start, so this checks for a prefix.
    ASSERT_EQ(messages.rfind("NP:", 0), 0u) << messages;
    EXPECT_NE(messages.find("unexpected symbol"), std::string::npos);
    EXPECT_EQ(messages.substr(messages.size() - 5), "<br/>");
    // The lattice's log (ZEL_GetLog) and the library's message log hold the
    // network and the action's line.
    std::vector<std::string> log;
    int n = 0;
    // n is an output count filled in by GetKVs.
    lattice_.keyValues->GetKVs("Log", log, n);
    EXPECT_EQ(log, (std::vector<std::string>{"Error: network NP: action:1: unexpected symbol near '='"}));
    EXPECT_NE(std::string(MessageLog()).find("Error: network NP: action:1: unexpected symbol near '='"),
              std::string::npos);
    EXPECT_NE(printed.find("unexpected symbol"), std::string::npos);
    // Without a log folder no dump is written, least of all in the working folder.
    EXPECT_EQ(access(dir_.file("NP_log.lua").c_str(), F_OK), -1);

    // With one, the code goes there; a run-time error replaces the dump.
    SetActionDumpFolder(dir_.path());
    // Zeroing the first byte empties the buffer, so the next find sees only the second report.
    lattice_.msgBuff[0] = '\0';
    const std::string again = RunPrinting("error('boom', 0)");
    // The folder is reset so later runs write no dumps.
    SetActionDumpFolder("");
    EXPECT_NE(std::string(lattice_.msgBuff).find("boom<br/>"), std::string::npos);
    EXPECT_EQ(ReadFile(dir_.file("NP_log.lua")), "error('boom', 0)");
    EXPECT_NE(again.find("Check code file:" + dir_.path() + "/NP_log.lua\n\n"), std::string::npos);
}

TEST_F(Runner, NothingIsReportedWithoutANetworkOrALattice) {
    // With no network bound, even a run-time error prints nothing, reports nothing and writes no
    // "_log.lua".
    EXPECT_EQ(RunPrinting("error('quiet')"), "");
    EXPECT_STREQ(lattice_.msgBuff, "");
    EXPECT_EQ(access(dir_.file("_log.lua").c_str(), F_OK), -1);
    // A null state makes the run fail at once.
    EXPECT_FALSE(RunLua_Code(nullptr, "return 1"));
}

TEST_F(Runner, StackIsRestoredAfterEveryRun) {
    lua_setnet(L, &np_);
    const int top = lua_gettop(L);
    // Left-over results would grow the stack by 3 per run, 30,000 in all.
    for (int i = 0; i < 10000; ++i) RunLua_Code(L, "return 1, 2, 3");
    EXPECT_EQ(lua_gettop(L), top);
    RunPrinting("error('x')");
    RunPrinting("syntax error here");
    EXPECT_EQ(lua_gettop(L), top);
    // More distinct texts than the cache keeps still run, and still leave
    // the stack alone.
    for (int i = 0; i < kMaxCachedChunks + 10; ++i)
        RunLua_Code(L, ("n = (n or 0) + 1 return " + std::to_string(i)).c_str());
    EXPECT_EQ(lua_gettop(L), top);
    ASSERT_EQ(luaL_dostring(L, "return n"), LUA_OK);
    EXPECT_EQ(lua_tointeger(L, -1), kMaxCachedChunks + 10);
    lua_pop(L, 1);
}

TEST_F(Runner, ReportsNeverOverrunTheMessageBuffer) {
    lua_setnet(L, &np_);
    // Filling kLatticeMsgSize - 10 bytes leaves room for only 9 report bytes plus the terminating
    // zero.
    std::memset(lattice_.msgBuff, 'a', kLatticeMsgSize - 10);
    lattice_.msgBuff[kLatticeMsgSize - 10] = '\0';
    RunPrinting("error('a long enough error text')");
    EXPECT_EQ(std::strlen(lattice_.msgBuff), kLatticeMsgSize - 1);
    // Only the 9 bytes "NP:action" of the report fit, and the buffer stays terminated.
    EXPECT_EQ(std::string(lattice_.msgBuff + kLatticeMsgSize - 10), "NP:action");
}

TEST_F(Runner, CachedChunksRunAfreshEachTime) {
    // The second run reuses the cached chunk but executes it again, so count reaches 2.
    ASSERT_TRUE(RunLua_Code(L, "count = (count or 0) + 1"));
    ASSERT_TRUE(RunLua_Code(L, "count = (count or 0) + 1"));
    ASSERT_EQ(luaL_dostring(L, "return count"), LUA_OK);
    EXPECT_EQ(lua_tointeger(L, -1), 2);
    lua_pop(L, 1);
}

TEST_F(Runner, KeyedTextsRunAndFailAsTheirTexts) {
    // Each key finds its own chunk, also once the cache was emptied.
    const uint64_t once = NewActionCodeKey(), tens = NewActionCodeKey();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(RunLua_Code(L, "count = (count or 0) + 1", once, nullptr));
        ASSERT_TRUE(RunLua_Code(L, "count = (count or 0) + 10", tens, nullptr));
        // Running kMaxCachedChunks other texts pushes the keyed chunks out, so the second round
        // must rebuild them from their keys.
        for (int i = 0; i < kMaxCachedChunks; ++i) RunLua_Code(L, ("return " + std::to_string(i)).c_str());
    }
    ASSERT_EQ(luaL_dostring(L, "return count"), LUA_OK);
    // Each round adds 1 + 10, and two rounds give 22.
    EXPECT_EQ(lua_tointeger(L, -1), 22);
    lua_pop(L, 1);

    // A failure says the same with a key as without.
    lua_setnet(L, &np_);
    const int top = lua_gettop(L);
    auto logOf = [&](const char* code, uint64_t key) {
        // The store is cleared so "Log" holds only this run's entry; the captured output is thrown
        // away.
        lattice_.keyValues->Clear();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(RunLua_Code(L, code, key, nullptr));
        testing::internal::GetCapturedStdout();
        std::vector<std::string> log;
        int n = 0;
        lattice_.keyValues->GetKVs("Log", log, n);
        return log;
    };
    // These are a syntax error, a string error, a non-string error value and an arithmetic
    // run-time error.
    for (const char* code : {"local x = = 1", "error('boom', 0)", "error({})", "return nil + 1"}) {
        // Key 0 runs the text unkeyed.
        const std::vector<std::string> unkeyed = logOf(code, 0);
        EXPECT_EQ(unkeyed.size(), 1u) << code;
        EXPECT_EQ(logOf(code, NewActionCodeKey()), unkeyed) << code;
    }
    EXPECT_EQ(lua_gettop(L), top);
}

TEST(LuaFile, RunsAFunctionOfAFileAndReportsItsFailure) {
    TempDir dir;
    const std::string file = dir.file("f.lua");
    const std::string out = dir.file("out.txt");
    qztest::WriteFile(file, "function Join(a, b, c) local f = io.open('" + out +
                                "', 'w') f:write(a .. b .. c) f:close() end\n"
                                "function Fail() error('failed here') end\n");
    std::string path = file;
    char a[] = "x", b[] = "y", c[] = "z";
    // With a null state the runner provides its own; each argument is a mutable char array.
    EXPECT_TRUE(RunLua_Func(nullptr, path.data(), "Join", a, b, c));
    EXPECT_EQ(ReadFile(out), "xyz");

    lua_State* L = NewLuaState();
    // A caller's state needs its libraries opened by the caller; after the failure the stack is
    // back at 0.
    luaL_openlibs(L);
    EXPECT_FALSE(RunLua_Func(L, path.data(), "Fail", a, b, c));
    EXPECT_NE(std::string(MessageLog()).find("failed here"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);

    std::string missing = dir.file("missing.lua");
    testing::internal::CaptureStdout();
    // A missing file still returns true, and the printed report names the file.
    EXPECT_TRUE(RunLua_Func(nullptr, missing.data(), "Join", a, b, c));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("missing.lua"), std::string::npos);
    // Without a name nothing is read, standard input least of all.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(RunLua_Func(nullptr, nullptr, "Join", a, b, c));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("without a name"), std::string::npos);

    EXPECT_EQ(GetLattice(nullptr), nullptr);
}

}  // namespace
}  // namespace zel
