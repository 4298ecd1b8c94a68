#include <gtest/gtest.h>

#include <lua.hpp>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_sandbox.h"
#include "support/captured_output.h"
#include "zel/lattice/error_msg.h"
#include "zel/lattice/lua_slots.h"
#include "zel/lattice/lua_state.h"
#include "zel/lattice/scripting_hooks.h"
#include "zel/lattice/text_wrappers.h"

namespace zel {
namespace {

struct LuaCloser {
    void operator()(lua_State* L) const { lua_close(L); }
};
using LuaPtr = std::unique_ptr<lua_State, LuaCloser>;

std::vector<std::string> g_hookLines;
void RecordLine(std::string_view line) { g_hookLines.emplace_back(line); }

// A lattice state whose printed lines are recorded.
class PrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_hookLines.clear();
        SetPrintLineHook(RecordLine);
        L.reset(NewLatticeLuaState());
        ASSERT_TRUE(L);
    }
    void TearDown() override { SetPrintLineHook(nullptr); }

    // Runs code; returns the error text, empty on success.
    std::string Run(const char* code) {
        if (luaL_dostring(L.get(), code) == LUA_OK) return "";
        std::string error = lua_tostring(L.get(), -1);
        lua_pop(L.get(), 1);
        return error;
    }

    LuaPtr L;
};

TEST_F(PrintTest, CopiesCallsIntoTheMessageBufferAndHook) {
    std::vector<char> buffer(64, '\0');
    lua_setmsgbuff(L.get(), buffer.data(), buffer.size());
    ASSERT_EQ(Run("print('a','b') print('c') print(1, nil, true) print()"), "");
    EXPECT_STREQ(buffer.data(), "a/b/c/1/nil/true//");
    EXPECT_EQ(g_hookLines, (std::vector<std::string>{"a\tb", "c", "1\tnil\ttrue", ""}));
    // A NUL byte in a printed text reaches the hook with what follows it.
    g_hookLines.clear();
    ASSERT_EQ(Run("print('a\\0b', 'c')"), "");
    EXPECT_EQ(g_hookLines, (std::vector<std::string>{std::string("a\0b\tc", 5)}));
}

TEST_F(PrintTest, FailuresAndLimits) {
    // Without a message buffer the hook still gets the line.
    ASSERT_EQ(Run("print('x')"), "");
    EXPECT_EQ(g_hookLines, (std::vector<std::string>{"x"}));

    EXPECT_NE(Run("tostring = function() return {} end print(1)").find(
                  "'tostring' must return a string to 'print'"),
              std::string::npos);
    EXPECT_EQ(g_hookLines.size(), 1u);

    // A small buffer is never overrun: a value that does not fit stops print,
    // and a buffer too full for the closing "/" is emptied.
    LuaPtr fresh(NewLatticeLuaState());
    std::vector<char> small(8, '\0');
    lua_setmsgbuff(fresh.get(), small.data(), small.size());
    EXPECT_NE(luaL_dostring(fresh.get(), "print('abcdefgh')"), LUA_OK);
    EXPECT_NE(std::string(lua_tostring(fresh.get(), -1)).find("Too long"), std::string::npos);
    EXPECT_STREQ(small.data(), "");
    lua_pop(fresh.get(), 1);
    EXPECT_EQ(luaL_dostring(fresh.get(), "print('abcdef')"), LUA_OK);
    EXPECT_STREQ(small.data(), "abcdef/");
    EXPECT_EQ(luaL_dostring(fresh.get(), "print()"), LUA_OK);
    EXPECT_STREQ(small.data(), "");  // emptied: no room for the "/"

    // Emptied by its owner between calls, the buffer is measured afresh.
    EXPECT_EQ(luaL_dostring(fresh.get(), "print('ab')"), LUA_OK);
    small[0] = '\0';
    EXPECT_EQ(luaL_dostring(fresh.get(), "print('c')"), LUA_OK);
    EXPECT_STREQ(small.data(), "c/");
}

// Code from outside (a run with a deadline) writes a bounded part of what
// it prints to standard output, the service's log; the hook, which carries
// the lines to the client's answer, still gets every line.
TEST_F(PrintTest, ARunFromOutsideLogsWithinItsPrintBudget) {
    qz::GuardCodeFromOutside(L.get());
    qz::StartLuaDeadline(L.get(), std::chrono::steady_clock::now() + std::chrono::seconds(30));
    std::string log;
    {
        qztest::CapturedOutput output;
        ASSERT_EQ(Run("local line = ('x'):rep(1024 * 1024) for i = 1, 10 do print(line, i) end"), "");
        log = output.Text();
    }
    qz::StopLuaDeadline(L.get());
    EXPECT_EQ(g_hookLines.size(), 10u);
    EXPECT_LT(log.size(), 2 * qz::kLoggedPrintBytesPerRun);
    EXPECT_EQ(qztest::CountOccurrences(log, "the rest is left out of the log"), 1u);
}

// The libraries a lattice state makes on first use read as if opened with
// the state: require finds them, as the same module as their global, and
// an assignment before the first read stands.
TEST(LatticeState, LibrariesMadeOnFirstUseReadAsOpenedOnes) {
    const char* const cases[] = {
        "return require('math') == math and package.loaded.math == math",
        "local m = require('utf8') return m == utf8 and require('utf8') == m",
        "return type(io.write) == 'function' and type(os.time) == 'function' and type(debug.traceback) == 'function'",
        "math = nil return math == nil and type(require('math').floor) == 'function'",
        "local made = 0 for _, name in ipairs({'io', 'os', 'math', 'utf8', 'debug'}) do "
        "if type(_G[name]) == 'table' then made = made + 1 end end return made == 5",
        "return string.len('ab') == 2 and table.concat({1, 2}) == '12' and cjson.encode({}) == '{}' and "
        "coroutine.running() ~= nil",
        "return undefined_name == nil",
    };
    for (const char* code : cases) {
        LuaPtr L(NewLatticeLuaState());
        ASSERT_EQ(luaL_dostring(L.get(), code), LUA_OK) << code << ": " << lua_tostring(L.get(), -1);
        EXPECT_TRUE(lua_toboolean(L.get(), -1)) << code;
    }
}

TEST(GrammarLuaSlots, EachStateAndCoroutineHasItsOwn) {
    LuaPtr L(NewLatticeLuaState());
    int lattice = 0, net = 0, web = 0;
    char buffer[4] = "";
    EXPECT_EQ(lua_getlattiace(L.get()), nullptr);
    lua_setlattiace(L.get(), &lattice);
    lua_setnet(L.get(), &net);
    lua_setweb(L.get(), &web);
    lua_setmsgbuff(L.get(), buffer, sizeof buffer);
    EXPECT_EQ(lua_getlattiace(L.get()), &lattice);
    EXPECT_EQ(lua_getnet(L.get()), &net);
    EXPECT_EQ(lua_getweb(L.get()), &web);
    EXPECT_EQ(lua_getmsgbuff(L.get()), buffer);

    lua_State* thread = lua_newthread(L.get());
    EXPECT_EQ(lua_getlattiace(thread), nullptr);
    EXPECT_EQ(lua_getnet(thread), nullptr);
    EXPECT_EQ(lua_getweb(thread), nullptr);
    EXPECT_EQ(lua_getmsgbuff(thread), nullptr);
    lua_setnet(thread, &web);
    EXPECT_EQ(lua_getnet(thread), &web);
    EXPECT_EQ(lua_getnet(L.get()), &net);
    lua_pop(L.get(), 1);
}

TEST(LuaJson, RegistJsonSetsTheModuleFunctions) {
    LuaPtr L(NewLatticeLuaState());
    EXPECT_EQ(RegistJson(L.get()), 1);
    EXPECT_EQ(lua_gettop(L.get()), 0);
    ASSERT_EQ(luaL_dostring(L.get(), "return encode == cjson.encode and decode(encode({a=1})).a == 1"),
              LUA_OK);
    EXPECT_TRUE(lua_toboolean(L.get(), -1));
    EXPECT_EQ(RegistJson(nullptr), 0);
}

// Guarded for code from outside, the globals keep the module's functions,
// now within the state's cap.
TEST(LuaJson, GuardedStateGuardsTheRegisteredGlobalsToo) {
    LuaPtr L(NewLatticeLuaState());
    ASSERT_EQ(RegistJson(L.get()), 1);
    qz::GuardCodeFromOutside(L.get());
    qz::SetLuaMemoryLimit(L.get(), qz::LuaBytesInUse(L.get()) + (size_t{64} << 20));
    ASSERT_EQ(luaL_dostring(L.get(), "return encode == cjson.encode and decode(encode({a=1})).a == 1"), LUA_OK);
    EXPECT_TRUE(lua_toboolean(L.get(), -1));
    ASSERT_EQ(luaL_loadstring(L.get(), "local t = {1} for i = 1, 27 do t = {t, t} end return encode(t)"), LUA_OK);
    EXPECT_EQ(lua_pcall(L.get(), 0, 1, 0), LUA_ERRMEM);
}

// The module is made on first read, after the guards: however it is first
// reached, it is the guarded one.
TEST(LuaJson, ModuleMadeAfterTheGuardsIsGuarded) {
    struct Case {
        bool registAfterGuards;
        const char* code;
        int status;
    };
    const char* const doubled = "local t = {1} for i = 1, 27 do t = {t, t} end ";
    const Case cases[] = {
        {false, "return cjson.encode(t)", LUA_ERRMEM},
        {false, "return require('cjson').encode(t)", LUA_ERRMEM},
        {false, "return cjson.new().encode(t)", LUA_ERRMEM},
        {true, "return encode(t)", LUA_ERRMEM},
        {false, "return cjson.decode_max_depth(1e9)", LUA_ERRRUN},
        {false, "return require('cjson') == cjson and cjson.decode(cjson.encode({a = 1})).a == 1", LUA_OK},
    };
    for (const Case& c : cases) {
        LuaPtr L(NewLatticeLuaState());
        qz::GuardCodeFromOutside(L.get());
        if (c.registAfterGuards) {
            ASSERT_EQ(RegistJson(L.get()), 1);
        }
        qz::SetLuaMemoryLimit(L.get(), qz::LuaBytesInUse(L.get()) + (size_t{64} << 20));
        const std::string code = std::string(doubled) + c.code;
        ASSERT_EQ(luaL_loadstring(L.get(), code.c_str()), LUA_OK);
        EXPECT_EQ(lua_pcall(L.get(), 0, 1, 0), c.status) << c.code << ": " << lua_tostring(L.get(), -1);
        if (c.status == LUA_OK) {
            EXPECT_TRUE(lua_toboolean(L.get(), -1)) << c.code;
        }
    }
}

TEST(ErrorMessages, ExportedBufferStopsTakingMessagesPastItsLimit) {
    ClearErrorMsg();
    ErrorMsg("x");
    EXPECT_STREQ(g_szMsg, "x");

    ClearErrorMsg();
    std::string full(kErrorMsgLimit, 'a');
    ErrorMsg(full.c_str());
    ErrorMsg("b");  // held exactly 10,240: still appended
    EXPECT_EQ(std::string(g_szMsg).size(), kErrorMsgLimit + 1);
    ErrorMsg("c");  // held 10,241: dropped
    EXPECT_EQ(std::string(g_szMsg).size(), kErrorMsgLimit + 1);

    // A message longer than the rest of the buffer is cut at its end.
    ClearErrorMsg();
    ErrorMsg(std::string(kErrorMsgSize * 2, 'z').c_str());
    EXPECT_EQ(std::string(g_szMsg).size(), kErrorMsgSize - 1);
    ClearErrorMsg();
}

TEST(ErrorMessages, MessageLogAppendsWithBreakTag) {
    std::string before = MessageLog();
    _ErrorMsg("Error read %s\n", "a.net");
    EXPECT_EQ(std::string(MessageLog()), before + "Error read a.net\n<br/>");
}

TEST(TextWrappers, ConvertWholeCharactersWithinTheCapacity) {
    char out[kConvertSize];
    EXPECT_EQ(GBK2UTF8("\xD6\xD0\xCE\xC4", out), 6);
    EXPECT_STREQ(out, "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(UTF8_2_GBK("\xE4\xB8\xAD\xE6\x96\x87", out), 4);
    EXPECT_STREQ(out, "\xD6\xD0\xCE\xC4");

    // 30,000 GBK characters need 90,000 bytes of UTF-8: cut after the last
    // whole character that fits, and terminated.
    std::string gbk;
    for (int i = 0; i < 30000; ++i) gbk += "\xD6\xD0";
    EXPECT_EQ(GBK2UTF8(gbk.c_str(), out), 90000);
    EXPECT_EQ(std::string(out).size(), 65535u - 65535u % 3);
}

// A whole text answers what the converter answers, whatever its sequences:
// characters GBK lacks, stray, cut and overlong sequences included.
TEST(TextWrappers, WholeTextsConvertAsTheConverterDoes) {
    const char* texts[] = {
        "\xE4\xB8\xAD\xE6\x96\x87",  // two Han characters
        "ab\xE4\xB8\xAD" "cd",          // mixed with ASCII
        "\xC3\xA9t\xC3\xA9",           // two-byte characters
        "\xE2\x82\xAC",                 // a single GBK byte
        "\xC4\x80\xE0\xA4\x85x",      // characters GBK lacks
        "\xEF\xBC\x8C\xE3\x80\x82",  // full-width marks
        "\x80\xE4\xB8\xAD",            // a stray continuation byte
        "\xE4\xB8\xAD\xE4\xB8",       // a cut last character
        "\xE4\x41\xAD\xE6\x96\x87",  // a lead byte without its trail
        "\xC0\x80\xE4\xB8\xAD",       // an overlong NUL, which ends the text
        "\xF8\x88\x80\x80\x80z",      // five bytes, which are skipped
        // a long text of short characters
        "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87"
        "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87"
        "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87",
    };
    char out[kConvertSize];
    for (const char* text : texts) {
        UTF8_2_GBK(text, out);
        EXPECT_EQ(Utf8ToGbkWhole(text), std::string(out)) << text;
        // Into a buffer of the text's size, which nothing is written past.
        const size_t size = std::strlen(text);
        std::string room(size + 1, '#');
        const size_t written = Utf8ToGbkInto(text, size, room.data());
        EXPECT_EQ(room.substr(0, written), std::string(out)) << text;
        EXPECT_EQ(room.back(), '#') << text;
    }
    // A character beyond U+FFFF keeps its place as the white square.
    const char* fourBytes = "a\xF0\x9F\x98\x80\xE4\xB8\xAD";
    EXPECT_EQ(Utf8ToGbkWhole(fourBytes), "a\xA1\xF5\xD6\xD0");
    char room[8];
    EXPECT_EQ(std::string(room, Utf8ToGbkInto(fourBytes, std::strlen(fourBytes), room)), "a\xA1\xF5\xD6\xD0");
}

}  // namespace
}  // namespace zel
