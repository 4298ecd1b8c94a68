// Query programs run one after another on a thread share its prepared Lua
// state: none sees what an earlier one left in it.
#include <gtest/gtest.h>

#include <string>

#include <lua.hpp>

#include "qav/search/qav_search.h"
#include "qav/service/lua/query_fixture.h"
#include "qav/service/lua/query_state.h"

namespace {

// Runs a program as the query road does, in a search object of its own;
// its results, and the state it ran in.
std::string RunInOwnSearch(const std::string& program, lua_State** ranIn = nullptr) {
    qav::CQAVSearch search(qav::NewQueryState);
    if (!search.QAVSearchInit(false)) return "no search";
    if (ranIn) *ranIn = search.LuaState();
    std::string answer = qztest::RunLua(search.LuaState(), program);
    search.QAVSearchExit();
    return answer;
}

TEST(KeptQueryState, NoProgramSeesWhatAnEarlierOneLeft) {
    const struct {
        const char* change;
        const char* check;  // "true" in a state no program changed
    } cases[] = {
        {"x = 1", "return x == nil"},
        {"string.upper = nil", "return ('a'):upper() == 'A'"},
        {"getmetatable('').__index = {}", "return ('a'):rep(2) == 'aa'"},
        {"math = 5", "return math.floor(2.5) == 2"},
        {"table.concat = nil", "return table.concat({'a', 'b'}) == 'ab'"},
        {"Output = nil; GetAS = print", "return type(Output) == 'function' and GetAS ~= print"},
        {"load = nil; pcall = error", "return load('return 1')() == 1 and pcall(error) == false"},
        {"collectgarbage('stop')", "return collectgarbage('isrunning')"},
        {"rawset(_G, 'io', {open = print})", "return io == nil"},
    };
    for (const auto& c : cases) {
        lua_State* changed = nullptr;
        lua_State* checked = nullptr;
        ASSERT_EQ("", RunInOwnSearch(c.change, &changed)) << c.change;
        EXPECT_EQ("true", RunInOwnSearch(c.check, &checked)) << c.change;
        // The same state, set back: a fresh one would prove nothing here.
        EXPECT_EQ(changed, checked) << c.change;
    }
}

// Programs in the same state within one second draw numbers of their own,
// as programs in states made for them do.
TEST(KeptQueryState, EachProgramDrawsItsOwnRandomNumbers) {
    const std::string program = "return math.random(0, 1 << 40)";
    lua_State* first = nullptr;
    lua_State* second = nullptr;
    const std::string drawn = RunInOwnSearch(program, &first);
    EXPECT_NE(drawn, RunInOwnSearch(program, &second));
    EXPECT_EQ(first, second);
}

// A program run while another holds the thread's state gets one of its own.
TEST(KeptQueryState, AProgramRunWhileTheStateIsOutGetsAnother) {
    qav::CQAVSearch outer(qav::NewQueryState);
    ASSERT_TRUE(outer.QAVSearchInit(false));
    ASSERT_EQ("", qztest::RunLua(outer.LuaState(), "x = 1"));
    lua_State* inner = nullptr;
    EXPECT_EQ("true", RunInOwnSearch("return x == nil", &inner));
    EXPECT_NE(outer.LuaState(), inner);
    EXPECT_EQ("1", qztest::RunLua(outer.LuaState(), "return x"));
    outer.QAVSearchExit();
}

}  // namespace
