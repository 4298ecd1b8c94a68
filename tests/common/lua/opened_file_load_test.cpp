// A Lua file loaded from the stream its caller opened: what luaL_loadfile
// gives for the same file, without opening the path a second time.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include <lua.hpp>

#include "common/lua/opened_file_load.h"
#include "common/platform/file_handle.h"
#include "support/test_support.h"

namespace {

using qztest::TempDir;

// The load's status and what it pushed: the error, or the chunk's results
// and where its functions say they come from.
std::string Loaded(lua_State* L, int status) {
    if (status != LUA_OK) return "status " + std::to_string(status) + ": " + lua_tostring(L, -1);
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) return std::string("run: ") + lua_tostring(L, -1);
    if (!lua_isfunction(L, -1)) return std::string("gave ") + luaL_tolstring(L, -1, nullptr);
    lua_Debug info{};
    lua_getinfo(L, ">S", &info);
    return std::string(info.source) + ":" + std::to_string(info.linedefined);
}

std::string LoadedBy(bool opened, const std::string& path) {
    std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
    lua_State* L = state.get();
    luaL_openlibs(L);
    if (!opened) return Loaded(L, luaL_loadfile(L, path.c_str()));
    qz::FileHandle file = qz::OpenFile(path, "rb");
    if (!file) return "not opened";
    // A stream already read from starts over.
    std::fgetc(file.get());
    const int top = lua_gettop(L);
    const int status = qz::LoadOpenedLuaFile(L, file.get(), path);
    EXPECT_EQ(top + 1, lua_gettop(L)) << path;
    return Loaded(L, status);
}

// The bytes of a compiled chunk that returns a function defined on its
// second line.
std::string BinaryChunk() {
    std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
    lua_State* L = state.get();
    luaL_openlibs(L);
    luaL_loadstring(L, "return string.dump(load('\\nreturn function() end'))");
    lua_pcall(L, 0, 1, 0);
    size_t length = 0;
    const char* bytes = lua_tolstring(L, -1, &length);
    return std::string(bytes, length);
}

TEST(OpenedFileLoad, LoadsAsLuaLoadsTheFileFromItsPath) {
    const std::string function = "\nreturn function() end";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"text", function},
        {"a byte-order mark", "\xEF\xBB\xBF" + function},
        {"a byte-order mark begun", "\xEF\xBB" + function},
        {"a first line of '#'", "#!/usr/bin/lua" + function},
        {"a first line of '#' alone", "#!/usr/bin/lua"},
        {"a mark and a first line of '#'", "\xEF\xBB\xBF#x\n" + function},
        {"an error on its second line after a '#' line", "#x\nreturn +"},
        {"a compiled chunk", BinaryChunk()},
        {"a compiled chunk under a '#' line", "#x\n" + BinaryChunk()},
        {"a compiled chunk cut short", BinaryChunk().substr(0, 20)},
        {"nothing", ""},
        {"a block and more", std::string(BUFSIZ + 7, ' ') + function},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(std::to_string(&c - cases) + ".lua");
        qztest::WriteFile(path, c.bytes);
        const std::string loaded = LoadedBy(true, path);
        EXPECT_EQ(LoadedBy(false, path), loaded);
        EXPECT_EQ(std::string::npos, loaded.find("not opened"));
    }
    // A folder opens and fails to read.
    const std::string folder = dir.file("folder.lua");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    EXPECT_EQ(LoadedBy(false, folder), LoadedBy(true, folder));
    EXPECT_EQ("status " + std::to_string(LUA_ERRFILE) + ": cannot read " + folder + ": Is a directory",
              LoadedBy(true, folder));
}

// What was opened is what loads, whatever now stands at the path: a FIFO
// put there would block a second open until a writer came.
TEST(OpenedFileLoad, ReadsTheOpenedFileNotWhatNowStandsAtItsPath) {
    TempDir dir;
    const std::string path = dir.file("script.lua");
    qztest::WriteFile(path, "return function() end");
    qz::FileHandle file = qz::OpenFile(path, "rb");
    ASSERT_TRUE(file);
    ASSERT_EQ(0, std::remove(path.c_str()));
    ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
    ASSERT_EQ(LUA_OK, qz::LoadOpenedLuaFile(state.get(), file.get(), path));
    EXPECT_EQ("@" + path + ":1", Loaded(state.get(), LUA_OK));
}

}  // namespace
