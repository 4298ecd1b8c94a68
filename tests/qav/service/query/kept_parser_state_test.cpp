// The parser states a thread keeps: one for the full-text translators, one
// for the rest, each for the script last called; globals set back before
// each call; a failed call or an edited script gives a fresh state.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "qav/service/query/kept_parser_state.h"
#include "qav/service/service_fixture.h"

namespace qztest {
namespace {

// Counts its calls in a local of the loaded script, which only a kept state
// carries from call to call, and in a global, which each call finds set back.
std::string CountingScript(const std::string& name) {
    return "local calls = 0\n"
           "function Parser(q) calls = calls + 1; leftover = (leftover or 0) + 1\n"
           "  return '" + name + "' .. q .. calls .. leftover end\n"
           "function ParserBMQ(q) calls = calls + 1\n"
           "  if q == 'bad' then error('refused ' .. q) end return '" + name + "!' .. q .. calls end\n";
}

// The string result of function(argument) in script, or "<failed: error>".
std::string Called(const std::string& script, const char* function, const std::string& argument) {
    std::string result;
    std::string error;
    const bool called = qav::CallParserFunction(
        script, function,
        [&](lua_State* L) {
            lua_pushlstring(L, argument.data(), argument.size());
            return 1;
        },
        [&](lua_State* L) { result = lua_tostring(L, -1); }, error);
    return called ? result : "<failed: " + error + ">";
}

TEST(KeptParserState, StatesAreKeptPerScriptAndPartAndGiveWayToFailuresAndEdits) {
    TempDir tmp;
    const std::string a = WriteAt(tmp, "a.lua", CountingScript("a"));
    const std::string b = WriteAt(tmp, "b.lua", CountingScript("b"));
    WaitTillChangesShow(a);
    WaitTillChangesShow(b);
    struct Call {
        const std::string& script;
        const char* function;
        const char* argument;
        std::string expected;
    };
    const Call calls[] = {
        {a, "Parser", "x", "ax11"},
        {a, "Parser", "x", "ax21"},     // kept, its global set back
        {a, "ParserBMQ", "x", "a!x1"},  // the full-text translators' own state
        {a, "Parser", "x", "ax31"},
        {b, "Parser", "x", "bx11"},  // another script takes the thread's state
        {a, "ParserBMQ", "bad", "<failed: " + a + ":5: refused bad>"},
        {a, "ParserBMQ", "x", "a!x1"},  // a failed call closed its state
        {a, "ParserBMQ", "y", "a!y2"},
        {a, "Parser", "x", "ax11"},
        {a, "ParserBMQ", "z", "a!z3"},
    };
    for (const Call& call : calls)
        EXPECT_EQ(call.expected, Called(call.script, call.function, call.argument))
            << call.script << " " << call.function << " " << call.argument;

    WriteAt(tmp, "a.lua", "function ParserBMQ(q) return 'edited ' .. q end\n");
    EXPECT_EQ("edited x", Called(a, "ParserBMQ", "x"));
}

// A script rewritten in place, its size and text the same but for one byte,
// within the clock tick that loaded it, takes effect at the next call.
TEST(KeptParserState, AnEditWithinTheSameTickTakesEffect) {
    TempDir tmp;
    const std::string path = WriteAt(tmp, "p.lua", "function Parser(q) return 'one' end\n");
    for (const char* text : {"two", "six", "ten"}) {
        EXPECT_NE(text, Called(path, "Parser", ""));
        WriteAt(tmp, "p.lua", std::string("function Parser(q) return '") + text + "' end\n");
        EXPECT_EQ(text, Called(path, "Parser", ""));
    }
    qav::QavAbandonParserState();
}

// A script that does not load is loaded again at each call, and serves once
// mended.
TEST(KeptParserState, AScriptThatFailedToLoadIsTriedAgain) {
    TempDir tmp;
    const std::string path = WriteAt(tmp, "p.lua", "function Parser(q) return q end\nerror('half done')\n");
    WaitTillChangesShow(path);
    EXPECT_EQ("q", Called(path, "Parser", "q"));  // defined before the load failed
    WriteAt(tmp, "p.lua", "function Parser(q) return 'mended ' .. q end\n");
    EXPECT_EQ("mended q", Called(path, "Parser", "q"));
}

}  // namespace
}  // namespace qztest
