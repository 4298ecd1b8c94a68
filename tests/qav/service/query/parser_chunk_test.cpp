// The query translator loaded from the chunk the build compiled into the
// library: only for the very text it was built from, and then as the script
// itself would load (chunk name, lines, translations).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/lua/lua_libraries.h"
#include "qav/service/query/kept_parser_state.h"
#include "qav/service/query/parser_script_places.h"
#include "qav/service/query/parser_chunk.h"
#include "qav/service/query/parser_script_call.h"
#include "qav/service/query/query2lua.h"
#include "qav/service/service_fixture.h"

namespace qztest {
namespace {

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

int LoadScript(lua_State* L, const std::string& path) { return qav::LoadParserScript(L, path); }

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
        {"a copy of the same length with a comment changed past its first blocks",
         WriteAt(tmp, "changed/Parser.lua", [&] {
             std::string changed = shipped;
             const size_t comment = changed.find("-- ", changed.size() / 2);
             changed[comment + 3] = changed[comment + 3] == 'X' ? 'Y' : 'X';
             return changed;
         }()),
         false},
        {"no script at all", tmp.file("missing/Parser.lua"), false},
        {"a folder in its place", [&] {
             WriteAt(tmp, "folder/Parser.lua/x", "");
             return tmp.file("folder/Parser.lua");
         }(), false},
    };
    for (const Case& c : cases) {
        lua_State* L = luaL_newstate();
        EXPECT_EQ(c.fromChunk, qav::LoadBuiltParserChunk(L, c.path)) << c.what;
        EXPECT_EQ(c.fromChunk ? 1 : 0, lua_gettop(L)) << c.what;
        lua_close(L);
        const std::string described = Described(c.path, LoadScript);
        EXPECT_EQ(Described(c.path, LoadFile), described) << c.what;
        const std::string shows = c.path.find("missing") != std::string::npos  ? "error: cannot open " + c.path
                                  : c.path.find("folder") != std::string::npos ? "error: cannot read " + c.path
                                                                               : "Parser @" + c.path + ":";
        EXPECT_NE(std::string::npos, described.find(shows)) << c.what << "\n" << described;
    }
}

// A FIFO in the script's place is refused at once with a message, where
// opening it to read would wait for a writer forever: a translation, such as
// a request's through a script named beside the program, fails and the
// process goes on.
TEST(ParserChunk, AFifoInTheScriptsPlaceIsRefused) {
    TempDir tmp;
    const std::string path = tmp.file("Parser.lua");
    ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    lua_State* L = luaL_newstate();
    EXPECT_FALSE(qav::LoadBuiltParserChunk(L, path));
    EXPECT_EQ(0, lua_gettop(L));
    lua_close(L);
    EXPECT_EQ("error: cannot open " + path + ": it is not a regular file", Described(path, LoadScript));
}

// What a full-text translator shows of itself and its translations: its
// chunk name and lines, its answers to well-formed and refused requests (a
// pcall's error text where it raises) and whether the query language
// translator was loaded beside it.
constexpr const char* kDescribeFullText = R"(
    local out = {"Parser is a " .. type(Parser)}
    for _, name in ipairs({"ParserBMQ", "ParserBMID"}) do
        local info = debug.getinfo(_G[name], "S")
        out[#out + 1] = name .. " " .. info.source .. ":" .. info.linedefined .. "-" .. info.lastlinedefined
    end
    for _, call in ipairs({
            {ParserBMQ, "abc def", 10, 0, 0}, {ParserBMQ, "abc", 5.7, -3, 1}, {ParserBMQ, "abc def", 20, 2, 50},
            {ParserBMQ, "alpha :: year=[2010-2015]", 10, 0, 0}, {ParserBMQ, " :: year=2012", 10, 0, 0},
            {ParserBMQ, "--Lua abc", 10, 0, 0}, {ParserBMQ, "~10:abc \"x\\y\"", 10, 0, 0},
            {ParserBMQ, 42, 10, 0, 0}, {ParserBMQ, {}, 10, 0, 0}, {ParserBMQ, nil},
            {ParserBMID, "title", "D1;E4;", 10, 1}, {ParserBMID, nil, "a]]b", "x", nil}}) do
        local ok, result = pcall(table.unpack(call, 1, 5))
        out[#out + 1] = tostring(ok) .. " " .. tostring(result)
    end
    return table.concat(out, "\n"))";

// The description of the full-text translators of the script at path, loaded
// by load for a caller of function.
std::string DescribedFullText(const std::string& path, int (*load)(lua_State*, const std::string&, std::string_view),
                              const char* function) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "GB2UTF8", qav::LuaGB2UTF8);
    std::string text;
    if (load(L, path, function) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK ||
        luaL_dostring(L, kDescribeFullText) != LUA_OK)
        text = "error: ";
    text += lua_tostring(L, -1);
    lua_close(L);
    return text;
}

int LoadWholeFile(lua_State* L, const std::string& path, std::string_view) { return luaL_loadfile(L, path.c_str()); }

// A call of a full-text translator loads the script's first part alone, whose
// functions are the whole script's lines and translate alike; any other
// caller, and any other text, loads the whole script.
TEST(ParserChunk, AFullTextTranslatorLoadsItsPartAloneAndTranslatesAsTheWholeScript) {
    TempDir tmp;
    const std::string shipped = ReadFile(ShippedParser());
    ASSERT_NE(shipped.find(qav::kFullTextTranslatorsEnd), std::string::npos);
    const std::string edited = WriteAt(tmp, "edited/Parser.lua", shipped + "\n-- edited\n");
    const std::string whole = DescribedFullText(ShippedParser(), LoadWholeFile, "");
    ASSERT_NE(whole.rfind("error: ", 0), 0u) << whole;
    ASSERT_EQ(whole.rfind("Parser is a function\n", 0), 0u) << whole;
    const std::string part = "Parser is a nil" + whole.substr(whole.find('\n'));
    struct Case {
        std::string path;
        const char* function;
        std::string shows;
    };
    const Case cases[] = {
        {ShippedParser(), "ParserBMQ", part},
        {ShippedParser(), "ParserBMID", part},
        {ShippedParser(), "Parser", whole},
        {ShippedParser(), "", whole},
        {edited, "ParserBMQ", DescribedFullText(edited, LoadWholeFile, "")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shows, DescribedFullText(c.path, qav::LoadParserScript, c.function)) << c.path << " " << c.function;
}

// The thread's parser state opens only the text libraries for the shipped
// script: its translations of queries of every kind, refused ones too, read
// no global that such a state lacks.
TEST(ParserChunk, TheShippedScriptReadsNoGlobalBeyondTheTextLibraries) {
    lua_State* L = luaL_newstate();
    qz::OpenTextLibraries(L);
    lua_register(L, "UTF82GB", qav::LuaUTF82GB);
    lua_register(L, "GB2UTF8", qav::LuaGB2UTF8);
    ASSERT_EQ(qav::LoadParserScript(L, ShippedParser()), LUA_OK);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK) << lua_tostring(L, -1);
    ASSERT_EQ(luaL_dostring(L, R"(
        setmetatable(_G, {__index = function(_, name) error("reads the global " .. tostring(name), 2) end})
        function Translate(query)
            local out = {}
            for _, call in ipairs({function() return Parser(query, 1, 3) end,
                                   function() return Parser(query, 0, 3) end,
                                   function() return ParserBMQ(query, 10, 0, 0) end,
                                   function() return ParserBMID(query, "D1;E4;", 10, 1) end}) do
                local ok, result = pcall(call)
                out[#out + 1] = tostring(result)
            end
            return table.concat(out, "\n")
        end)"),
              LUA_OK)
        << lua_tostring(L, -1);
    for (const char* query :
         {"abc", "abc def", "abc <n> => count", "上海 => ctx -1 2 100 src", "(上海)~(~) => freq $1*$2",
          "上海 => count $1 20", "上海 => freq $1$2$3$Q", "上海 => foo", "上海 => count \"", "<n> 的 <n> => freq",
          "文件 * <v>", "使用 => ctx 10 0 100", "alpha beta/title :: year=[2010-2015]", "((", "", "~10:上海"}) {
        lua_getglobal(L, "Translate");
        const std::string gbk = Gbk(query);
        lua_pushlstring(L, gbk.data(), gbk.size());
        ASSERT_EQ(lua_pcall(L, 1, 1, 0), LUA_OK) << query;
        const std::string translated = lua_tostring(L, -1);
        lua_pop(L, 1);
        EXPECT_EQ(translated.find("reads the global"), std::string::npos) << query << "\n" << translated;
    }
    lua_close(L);
}

// A call of the built script's translators in a thread: the one string result
// (or "<failed>") of function with the arguments as strings; before pushing
// them, also runs in the call's state.
std::string Translated(const std::string& script, const char* function, const std::vector<std::string>& arguments,
                       const std::function<void(lua_State*)>& also = nullptr) {
    std::string result;
    const bool made = qav::CallParserScript(script, function,
                                            [&](lua_State* L) {
                                                if (also) also(L);
                                                for (const std::string& argument : arguments)
                                                    lua_pushlstring(L, argument.data(), argument.size());
                                                return static_cast<int>(arguments.size());
                                            },
                                            result);
    return made ? result : "<failed>";
}

// The state the built script's translators keep for a thread's next calls
// translates as a fresh state of the same text does, sets back the globals a
// call changed, and gives way to an edited script at the next call.
TEST(ParserChunk, TheBuiltScriptsKeptStateTranslatesAsAFreshOne) {
    TempDir tmp;
    const std::string shipped = ReadFile(ShippedParser());
    const std::string kept = WriteAt(tmp, "kept/Parser.lua", shipped);
    const std::string fresh = WriteAt(tmp, "fresh/Parser.lua", shipped + "\n-- not the built text\n");
    const struct {
        const char* function;
        std::vector<std::string> arguments;
    } calls[] = {
        {"ParserBMQ", {Gbk("上海 alpha"), "10", "0", "0"}},
        {"ParserBMQ", {"alpha beta/title :: year=[2010-2015]", "5", "2", "1"}},
        {"ParserBMID", {"id title", "D1;E4;", "10", "1"}},
        {"Parser", {Gbk("上海 => count"), "1", "3"}},
        {"ParserBMQ", {"", "10", "0", "0"}},
        {"ParserBMQ", {"x y", "3", "1", "50"}},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& call : calls) {
            const std::string translated = Translated(kept, call.function, call.arguments);
            EXPECT_NE(translated, "<failed>") << call.function << " " << call.arguments[0];
            EXPECT_EQ(translated, Translated(fresh, call.function, call.arguments))
                << call.function << " " << call.arguments[0];
        }

    // A global one call adds or removes is back as it was at the next, in the
    // same state (its registry keeps the mark).
    const std::vector<std::string> query = {"a", "10", "0", "0"};
    const std::string page = Translated(kept, "ParserBMQ", query, [](lua_State* L) {
        lua_pushboolean(L, 1);
        lua_setfield(L, LUA_REGISTRYINDEX, "test mark");
        lua_pushinteger(L, 1);
        lua_setglobal(L, "Leftover");
        lua_pushnil(L);
        lua_setglobal(L, "ParserBMID");
    });
    std::string seen;
    EXPECT_EQ(page, Translated(kept, "ParserBMQ", query, [&seen](lua_State* L) {
        for (const char* name : {"Leftover", "ParserBMID"}) {
            lua_getglobal(L, name);
            seen += std::string(luaL_typename(L, -1)) + ",";
        }
        lua_getfield(L, LUA_REGISTRYINDEX, "test mark");
        seen += lua_toboolean(L, -1) ? "kept" : "fresh";
        lua_pop(L, 3);
    }));
    EXPECT_EQ(seen, "nil,function,kept");

    WriteAt(tmp, "kept/Parser.lua", "function ParserBMQ(q) return 'edited ' .. q end\n");
    EXPECT_EQ(Translated(kept, "ParserBMQ", query), "edited a");
    WriteAt(tmp, "kept/Parser.lua", shipped);
    EXPECT_EQ(Translated(kept, "ParserBMQ", query), page);
    qav::QavAbandonParserState();
    EXPECT_EQ(Translated(kept, "ParserBMQ", query), page);
}

// A full-text translator runs without its chunk's lines, yet a call that
// fails tells the line it stopped at, as the script compiled from its text
// does: from a fresh state and from one kept after calls that went well.
TEST(ParserChunk, AFullTextTranslatorsFailureTellsItsLineAsTheScriptsText) {
    TempDir tmp;
    const std::string shipped = ReadFile(ShippedParser());
    const std::string built = WriteAt(tmp, "built/Parser.lua", shipped);
    const std::string compiled = WriteAt(tmp, "compiled/Parser.lua", shipped + "\n-- not the built text\n");
    WaitTillChangesShow(built);
    WaitTillChangesShow(compiled);
    // A query long enough to outlast the deadline hook's first count, given
    // a deadline that has passed: the call stops where the count ends.
    const std::string query(20000, 'a');
    const auto failure = [&](const std::string& script) {
        std::string error;
        const bool called = qav::CallParserFunction(
            script, "ParserBMQ",
            [&](lua_State* L) {
                lua_pushlstring(L, query.data(), query.size());
                lua_pushinteger(L, 10);
                lua_pushinteger(L, 0);
                lua_pushinteger(L, 0);
                return 4;
            },
            [](lua_State*) {}, error, std::chrono::steady_clock::now() - std::chrono::seconds(1));
        EXPECT_FALSE(called) << script;
        return error;
    };
    const std::string expected = failure(compiled);
    const size_t place = expected.find("compiled/Parser.lua:");
    ASSERT_NE(place, std::string::npos) << expected;
    EXPECT_NE(expected.find(": time limit"), std::string::npos) << expected;
    std::string fromBuilt = expected;
    fromBuilt.replace(place, std::string("compiled").size(), "built");
    const std::vector<std::string> page = {"a", "10", "0", "0"};
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(fromBuilt, failure(built)) << round;
        EXPECT_EQ(Translated(compiled, "ParserBMQ", page), Translated(built, "ParserBMQ", page)) << round;
    }
}

// A script rewritten in place (cut to nothing, then written again, as a copy
// over it does) while queries compare it: each load takes the chunk, the
// script as it then reads, or fails, and the process goes on.
TEST(ParserChunk, AScriptRewrittenInPlaceWhileLoadedStopsNothing) {
    TempDir tmp;
    const std::string shipped = ReadFile(ShippedParser());
    const std::string path = WriteAt(tmp, "utils/Parser.lua", shipped);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 0; round < 3000 && !done; ++round) {
            std::FILE* file = std::fopen(path.c_str(), "wb");
            if (!file) continue;
            std::fwrite(shipped.data(), 1, shipped.size(), file);
            std::fclose(file);
        }
        done = true;
    });
    int fromChunk = 0;
    while (!done) {
        lua_State* L = luaL_newstate();
        fromChunk += qav::LoadBuiltParserChunk(L, path) ? 1 : 0;
        lua_close(L);
    }
    writer.join();
    lua_State* L = luaL_newstate();
    EXPECT_TRUE(qav::LoadBuiltParserChunk(L, path)) << fromChunk;
    lua_close(L);
}

// A query the library's own script translated is not translated again; an
// edit of the script ends that at once, and a script of another text, whose
// translations may differ from call to call, translates every query anew;
// also where the caller hands on the identity its look-up of the script saw.
TEST(ParserChunk, TranslationsAreKeptOnlyForTheLibrarysOwnScriptAsItStands) {
    for (const bool lookedUp : {false, true}) {
        SCOPED_TRACE(lookedUp ? "identity handed on" : "identity asked");
        TempDir tmp;
        const std::string shipped = ReadFile(ShippedParser());
        const std::string path = WriteAt(tmp, "utils/Parser.lua", shipped);
        WaitTillChangesShow(path);
        auto translated = [&](const std::string& query) {
            std::string program;
            std::string refusal;
            const qav::ParserScript script = qav::NamedParserScript(path);
            EXPECT_EQ(script.path, path);
            EXPECT_TRUE(qav::Query2LUA(query, path, program, refusal, 0, lookedUp ? &script.identity : nullptr))
                << refusal;
            return program;
        };
        const std::string first = translated("x => count");
        ASSERT_NE(first.find("Count("), std::string::npos) << first;
        EXPECT_EQ(first, translated("x => count"));
        EXPECT_NE(first, translated("y => count"));

        WriteAt(tmp, "utils/Parser.lua",
                "local calls = 0\nfunction Parser(q) calls = calls + 1 return q .. calls end\n");
        WaitTillChangesShow(path);
        EXPECT_EQ("x => count1", translated("x => count"));
        EXPECT_EQ("x => count2", translated("x => count"));

        WriteAt(tmp, "utils/Parser.lua", shipped);
        WaitTillChangesShow(path);
        EXPECT_EQ(first, translated("x => count"));
    }
}

}  // namespace
}  // namespace qztest
