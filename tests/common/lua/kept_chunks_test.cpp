// Chunks loaded from the byte code kept of an earlier load of the same text:
// a fresh state must get what compiling the text itself would give it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <lua.hpp>

#include "common/lua/kept_chunks.h"

namespace {

// What running text (named name) in a fresh state answers: its first
// result, or the error of its load or run, as luaL_loadbufferx gives it
// with kept set to false, as the kept load gives it with true.
std::string RunInFreshState(const std::string& text, const char* name, bool kept) {
    std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
    lua_State* L = state.get();
    luaL_openlibs(L);
    const int status = kept ? qz::LoadKeptChunk(L, text.data(), text.size(), name)
                            : luaL_loadbufferx(L, text.data(), text.size(), name, "t");
    if (status != LUA_OK) return "load: " + std::string(lua_tostring(L, -1));
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) return "run: " + std::string(lua_tostring(L, -1));
    return luaL_tolstring(L, -1, nullptr);
}

TEST(KeptChunks, EveryLoadAnswersAsCompilingTheTextDoes) {
    struct Case {
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        {"local x = 40\nreturn x + 2", "=action"},
        // Errors keep their chunk's name and line, however it was loaded.
        {"local x = 1\nerror('stop')", "=action"},
        {"local x = 1\nerror('stop')", "=other"},
        // The same name with another text is another chunk.
        {"return 'second'", "=action"},
        // Globals are those of the state the chunk is loaded into.
        {"counter = (counter or 0) + 1 return counter", "=action"},
        {"return (", "=action"},
        // Text that is byte code is refused as text, however often it comes.
        {"\x1bLua", "=action"},
    };
    for (const Case& c : cases) {
        const std::string compiled = RunInFreshState(c.text, c.name, false);
        for (int load = 0; load < 3; ++load)
            EXPECT_EQ(RunInFreshState(c.text, c.name, true), compiled) << c.text << " (load " << load << ")";
    }
}

}  // namespace
