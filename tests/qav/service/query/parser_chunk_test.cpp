// The query translator loaded from the chunk the build compiled into the
// library: only for the very text it was built from, and then as the script
// itself would load (chunk name, lines, translations).
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "qav/service/query/parser_chunk.h"
#include "qav/service/query/query2lua.h"
#include "qav/service/service_fixture.h"

namespace qztest {
namespace {

std::string ShippedParser() { return DataDir() + "/../../utils/Parser.lua"; }

// What a loaded script shows of itself: each translator function's chunk name,
// lines and the lines that hold code, and a translation by each.
constexpr const char* kDescribe = R"(
    local out = {}
    for _, name in ipairs({"Parser", "ParserBMQ", "ParserBMID"}) do
        local info = debug.getinfo(_G[name], "SL")
        local lines = {}
        for line in pairs(info.activelines) do lines[#lines + 1] = line end
        table.sort(lines)
        out[#out + 1] = name .. " " .. info.source .. ":" .. info.linedefined .. "-" .. info.lastlinedefined ..
                        " [" .. table.concat(lines, ",") .. "]"
    end
    out[#out + 1] = Parser("abc <n> => count", 1, 3)
    out[#out + 1] = ParserBMQ("abc def", 10, 0, 0)
    out[#out + 1] = ParserBMID("abc", "1,2", 10, 0)
    return table.concat(out, "\n"))";

// The description of the script at path loaded by load, or the load's error.
std::string Described(const std::string& path, int (*load)(lua_State*, const std::string&)) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "UTF82GB", qav::LuaUTF82GB);
    lua_register(L, "GB2UTF8", qav::LuaGB2UTF8);
    std::string text;
    if (load(L, path) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK || luaL_dostring(L, kDescribe) != LUA_OK)
        text = "error: ";
    text += lua_tostring(L, -1);
    lua_close(L);
    return text;
}

int LoadFile(lua_State* L, const std::string& path) { return luaL_loadfile(L, path.c_str()); }

TEST(ParserChunk, OnlyTheBuiltTextLoadsFromTheChunkAndThenAsTheScriptWould) {
    TempDir tmp;
    const std::string shipped = ReadFile(ShippedParser());
    ASSERT_FALSE(shipped.empty());
    struct Case {
        const char* what;
        std::string path;
        bool fromChunk;
    };
    const Case cases[] = {
        {"the shipped script", ShippedParser(), true},
        // A name of 128 bytes or more takes two bytes to give its length.
        {"its copy under a long path", WriteAt(tmp, std::string(150, 'd') + "/utils/Parser.lua", shipped), true},
        {"a copy with one more line", WriteAt(tmp, "edited/Parser.lua", shipped + "\n-- edited\n"), false},
        {"a copy that defines Parser anew",
         WriteAt(tmp, "redefined/Parser.lua", shipped + "function Parser() return 'edited' end\n"), false},
        {"a copy cut short by a byte", WriteAt(tmp, "short/Parser.lua", shipped.substr(0, shipped.size() - 1)),
         false},
        {"no script at all", tmp.file("missing/Parser.lua"), false},
    };
    for (const Case& c : cases) {
        lua_State* L = luaL_newstate();
        EXPECT_EQ(c.fromChunk, qav::LoadBuiltParserChunk(L, c.path)) << c.what;
        EXPECT_EQ(c.fromChunk ? 1 : 0, lua_gettop(L)) << c.what;
        lua_close(L);
        const std::string described = Described(c.path, qav::LoadParserScript);
        EXPECT_EQ(Described(c.path, LoadFile), described) << c.what;
        const std::string shows = c.path.find("missing") == std::string::npos ? "Parser @" + c.path + ":"
                                                                              : "error: cannot open " + c.path;
        EXPECT_NE(std::string::npos, described.find(shows)) << c.what << "\n" << described;
    }
}

}  // namespace
}  // namespace qztest
