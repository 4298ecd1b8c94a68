#include "zel/lattice/lua_runner.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <lua.hpp>

#include "common/lua/lua_bounds.h"
#include "common/lua/kept_chunks.h"
#include "common/lua/lua_error_text.h"
#include "common/text/gbk_utf8.h"
#include "zel/lattice/bounded_text.h"
#include "zel/lattice/error_msg.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/lua_slots.h"
#include "zel/lattice/nested_runs.h"
#include "zel/lattice/scripting_hooks.h"
#include "zellib.h"

namespace zel {

namespace {

// The registry key of a state's chunk cache: an integer, since every action
// looks the cache up and an integer key is found by a shorter path than a
// pointer key; negative, so that no reference luaL_ref hands out is ever
// this key.
constexpr lua_Integer kChunkCacheKey = -0x7a65;

std::atomic<uint64_t> g_nextCodeKey{1};

// The chunk cache of the state, made when it has none; left on the stack.
int PushChunkCache(lua_State* L) {
    if (lua_rawgeti(L, LUA_REGISTRYINDEX, kChunkCacheKey) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 64);
        lua_pushvalue(L, -1);
        lua_rawseti(L, LUA_REGISTRYINDEX, kChunkCacheKey);
    }
    return lua_gettop(L);
}

// Lua function (code as a light userdata, key) -> nothing: finds the
// compiled chunk of code in the state's cache under key (the text itself
// for 0), or loads and caches it, then runs it. Loading, caching and running
// are one protected call: a load error, a memory error while caching and
// the chunk's own errors all reach the caller's lua_pcall alike.
int RunCachedChunk(lua_State* L) {
    const char* code = static_cast<const char*>(lua_touserdata(L, 1));
    const lua_Integer key = lua_tointeger(L, 2);
    const int cache = PushChunkCache(L);
    if (key != 0)
        lua_pushinteger(L, key);
    else
        lua_pushstring(L, code);
    const int slot = lua_gettop(L);
    lua_pushvalue(L, slot);
    if (lua_rawget(L, cache) != LUA_TFUNCTION) {
        lua_pop(L, 1);
        // Errors name the line of the action: "action:3: ...".
        if (qz::LoadKeptChunk(L, code, std::strlen(code), "=action") != LUA_OK) return lua_error(L);
        // The entry count lives under the key true beside the texts and keys.
        lua_pushboolean(L, 1);
        const lua_Integer count = lua_rawget(L, cache) == LUA_TNUMBER ? lua_tointeger(L, -1) : 0;
        lua_pop(L, 1);
        if (count >= kMaxCachedChunks) {
            // A fresh table: texts that came once (from a client, say) must
            // not pile up for the state's whole life.
            lua_createtable(L, 0, 64);
            lua_pushvalue(L, -1);
            lua_rawseti(L, LUA_REGISTRYINDEX, kChunkCacheKey);
            lua_replace(L, cache);
        }
        lua_pushvalue(L, slot);
        lua_pushvalue(L, -2);
        lua_rawset(L, cache);
        lua_pushboolean(L, 1);
        lua_pushinteger(L, count >= kMaxCachedChunks ? 1 : count + 1);
        lua_rawset(L, cache);
    }
    lua_call(L, 0, 0);
    return 0;
}

// Pushes the compiled chunk of a key that has one, on top of the cache it
// came from (the caller sets the stack back), reading the cache without a
// call: an action's chunk is compiled once and run at every match. Only
// reads, which raise no error outside a protected call.
bool CachedChunkOf(lua_State* L, uint64_t key) {
    if (key == 0 || lua_rawgeti(L, LUA_REGISTRYINDEX, kChunkCacheKey) != LUA_TTABLE) return false;
    return lua_rawgeti(L, -1, static_cast<lua_Integer>(key)) == LUA_TFUNCTION;
}

std::mutex g_dumpFolderMutex;
std::string g_dumpFolder;

std::string DumpFolder() {
    std::lock_guard<std::mutex> lock(g_dumpFolderMutex);
    return g_dumpFolder;
}

void ReportFailure(lua_State* L, const char* code, const char* error) {
    auto* lattice = static_cast<CLattice*>(lua_getlattiace(L));
    const void* net = lua_getnet(L);
    if (!lattice || !net) return;
    const std::string name = RuleNetName(net);
    if (lattice->msgBuff) {
        BoundedText messages(lattice->msgBuff, kLatticeMsgSize);
        messages.Append((name + ":" + error + "<br/>").c_str());
    }
    const std::string message = "Error: network " + name + ": " + error;
    if (lattice->keyValues) lattice->keyValues->Insert2KVEx("Log", message.c_str());
    // The log above is the lattice's, GBK as all its texts; the line printed
    // is the system's own message.
    _ErrorMsg("%s\n", ("Error: network " + qz::Utf8OfGbk(name) + ": " + qz::Utf8OfGbk(error)).c_str());
    const std::string folder = DumpFolder();
    if (folder.empty()) return;
    // A network's name is a file name here, whatever folder marks it holds.
    std::string file = name + "_log";
    for (char& c : file) {
        if (c == '/' || c == '\\') c = '_';
    }
    const std::string dumpName = folder + "/" + file;
    WriteLog(dumpName.c_str(), code);
    std::printf("Check code file:%s.lua\n\n", dumpName.c_str());
    std::fflush(stdout);
}

}  // namespace

bool RunLua_Code(lua_State* L, const char* code, const ActionErrorLocator& locate) {
    return RunLua_Code(L, code, 0, locate);
}

uint64_t NewActionCodeKey() { return g_nextCodeKey.fetch_add(1, std::memory_order_relaxed); }

bool RunLua_Code(lua_State* L, const char* code, uint64_t key, const ActionErrorLocator& locate) {
    if (!L) return false;
    if (!code) code = "";
    // A run that passed its server's time bound runs no further action: each
    // would fail at once, and report and dump itself again.
    if (qz::LuaBreachOf(L, LUA_OK) != qz::LuaBreach::kNone) return true;
    // Nor does one inside an abandoned nest of networks run from actions.
    if (NestedRunsAbandoned()) return true;
    const int top = lua_gettop(L);
    int status = LUA_OK;
    if (CachedChunkOf(L, key)) {
        status = lua_pcall(L, 0, 0, 0);
    } else {
        lua_settop(L, top);
        lua_pushcfunction(L, RunCachedChunk);
        lua_pushlightuserdata(L, const_cast<char*>(code));
        lua_pushinteger(L, static_cast<lua_Integer>(key));
        status = lua_pcall(L, 2, 0, 0);
    }
    if (status != LUA_OK && (!NestedRunsAbandoned() || FirstFailureOfAbandonedNest())) {
        const std::string text = qz::LuaErrorText(L, -1);
        ReportFailure(L, code, (locate ? locate(text) : text).c_str());
    }
    lua_settop(L, top);
    return true;
}

void SetActionDumpFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_dumpFolderMutex);
    g_dumpFolder = folder;
}

void WriteLog(const char* name, const char* text) {
    if (!name || !text) return;
    // Workers of a batch run that fail in the same network write the same
    // file: one writes it whole before the next begins.
    static std::mutex writing;
    std::lock_guard<std::mutex> lock(writing);
    const std::string fileName = std::string(name) + ".lua";
    FILE* file = std::fopen(fileName.c_str(), "wb");
    if (!file) return;
    std::fwrite(text, 1, std::strlen(text), file);
    std::fclose(file);
}

}  // namespace zel

zel::CLattice* GetLattice(lua_State* L) {
    return L ? static_cast<zel::CLattice*>(zel::lua_getlattiace(L)) : nullptr;
}

bool RunLua_Func(lua_State* L, char* file, const char* function, char* a, char* b, char* c) {
    using namespace zel;
    if (!file) {
        // The loader would read the program's standard input instead.
        std::puts("cannot open a Lua file without a name");
        return true;
    }
    lua_State* own = nullptr;
    if (!L) {
        own = NewLuaState();
        if (!own) return false;
        luaL_openlibs(own);
        L = own;
    }
    lua_setmsgbuff(L, g_bIsOutMsg ? MessageLog() : nullptr, kMessageLogSize);
    const int top = lua_gettop(L);
    bool succeeded = true;
    if (luaL_loadfile(L, file) != LUA_OK) {
        const char* error = lua_tostring(L, -1);
        std::puts(error ? error : "");
    } else {
        lua_pcall(L, 0, 0, 0);  // the file's own errors are not reported
        lua_settop(L, top);
        lua_getglobal(L, function ? function : "");
        for (const char* argument : {a, b, c}) lua_pushstring(L, argument);
        if (lua_pcall(L, 3, 0, 0) != LUA_OK) {
            _ErrorMsg("%s", qz::LuaErrorText(L, -1).c_str());
            succeeded = false;
        }
    }
    lua_settop(L, top);
    // A state made here is never handed out, so it is closed on every path.
    if (own) lua_close(own);
    return succeeded;
}
