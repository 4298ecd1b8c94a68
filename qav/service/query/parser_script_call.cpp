#include "qav/service/query/parser_script_call.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include <lua.hpp>

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_error_text.h"
#include "qav/index/base/qav_log.h"
#include "qav/service/lua/lua_slots.h"
#include "qav/service/query/parser_chunk.h"
#include "qav/service/query/parser_script_places.h"
#include "qav/service/query/query2lua.h"
#include "qav/service/query/text_convert.h"

namespace qav {

namespace {

constexpr size_t kMaxExePathBytes = 1023;
constexpr const char* kParserName = "utils/Parser.lua";

std::mutex g_scriptMutex;
std::string g_script;  // set by SetTranslatorParserScript

struct LuaCloser {
    void operator()(lua_State* L) const { lua_close(L); }
};

// A translator state that holds more than this after a call is closed.
constexpr size_t kKeepTranslatorBytes = size_t{64} << 20;

// This thread's translator state made from the built chunk, kept for the
// thread's next calls of the same script and chunk: making a state, opening
// its libraries and loading and running the chunk cost a full-text request
// more than its translation. Each call starts from the globals the chunk
// left (globals), and a call that fails closes the state. A script whose
// text is not the built one gets a state of its own for each call.
struct KeptTranslator {
    lua_State* lua = nullptr;
    std::string path;
    bool fullText = false;
    int globals = LUA_NOREF;  // registry reference of a copy of the globals

    KeptTranslator() = default;
    KeptTranslator(const KeptTranslator&) = delete;
    KeptTranslator& operator=(const KeptTranslator&) = delete;
    ~KeptTranslator() { Close(); }

    bool Serves(const std::string& script, bool fullTextCaller) const {
        return lua && path == script && fullText == fullTextCaller;
    }
    void Close() {
        if (lua) lua_close(lua);
        lua = nullptr;
        path.clear();
    }
};

thread_local KeptTranslator tl_translator;

// A copy of the globals table, referenced from the registry.
int CopyOfGlobals(lua_State* L) {
    lua_newtable(L);
    lua_pushglobaltable(L);
    lua_pushnil(L);
    while (lua_next(L, -2)) {  // copy, globals, key, value
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -5);
    }
    lua_pop(L, 1);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Sets the globals back to the copy: a global a call added is dropped and
// one it changed gets its value back.
void RestoreGlobals(lua_State* L, int copy) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, copy);
    lua_pushglobaltable(L);
    lua_pushnil(L);
    while (lua_next(L, -2)) {  // copy, globals, key, value
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        if (lua_rawget(L, -4) == LUA_TNIL) {
            // Clearing a field during the traversal is allowed.
            lua_pushvalue(L, -2);
            lua_pushnil(L);
            lua_rawset(L, -5);
        }
        lua_pop(L, 1);
    }
    lua_pushnil(L);
    while (lua_next(L, -3)) {  // copy, globals, key, value
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
    }
    lua_pop(L, 2);
}

// The state a call of function in script runs in: this thread's kept state
// when it serves them and the script still holds the built text, else a new
// state with the script loaded and run, kept when it came from the built
// chunk (owned is then empty) and owned by the caller otherwise. Null when
// no state can be made.
lua_State* TranslatorStateFor(const std::string& script, const char* function,
                              std::unique_ptr<lua_State, LuaCloser>& owned) {
    const bool fullText = IsFullTextTranslator(function);
    if (tl_translator.Serves(script, fullText) && HoldsBuiltParserScript(script)) {
        RestoreGlobals(tl_translator.lua, tl_translator.globals);
        return tl_translator.lua;
    }
    tl_translator.Close();
    owned.reset(QavNewLuaState());
    lua_State* L = owned.get();
    if (!L) return nullptr;
    lua_register(L, "UTF82GB", LuaUTF82GB);
    lua_register(L, "GB2UTF8", LuaGB2UTF8);
    bool fromBuiltChunk = false;
    if (LoadParserScript(L, script, function, &fromBuiltChunk) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
        QavLog("cannot run configuration file: %s\n", QavTextInUtf8(qz::LuaErrorText(L, -1), kWholeText).c_str());
        lua_pop(L, 1);
        return L;
    }
    if (fromBuiltChunk) {
        tl_translator.globals = CopyOfGlobals(L);
        tl_translator.lua = owned.release();
        tl_translator.path = script;
        tl_translator.fullText = fullText;
    }
    return L;
}

}  // namespace

std::string ExecutableParserPath(const char* executableLink) {
    char path[kMaxExePathBytes + 1];
    const ssize_t length = readlink(executableLink, path, sizeof path);
    if (length > 0 && static_cast<size_t>(length) <= kMaxExePathBytes)
        return (std::filesystem::path(std::string(path, static_cast<size_t>(length))).parent_path() / kParserName)
            .string();
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    return error ? std::string(kParserName) : (cwd / kParserName).string();
}

void SetTranslatorParserScript(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_scriptMutex);
    g_script = path;
}

std::string TranslatorParserScript() {
    {
        std::lock_guard<std::mutex> lock(g_scriptMutex);
        if (!g_script.empty()) return g_script;
    }
    // An installed program keeps its script in the install's data folder.
    const std::string besideProgram = ExecutableParserPath();
    const std::string installed = InstalledParserScriptPath();
    std::error_code error;
    if (!std::filesystem::is_regular_file(besideProgram, error) && !installed.empty() &&
        std::filesystem::is_regular_file(installed, error))
        return installed;
    return besideProgram;
}

bool CallParserScript(const char* function, const std::function<int(lua_State*)>& pushArguments,
                      std::string& result) {
    return CallParserScript(TranslatorParserScript(), function, pushArguments, result);
}

bool CallParserScript(const std::string& script, const char* function,
                      const std::function<int(lua_State*)>& pushArguments, std::string& result) {
    result.clear();
    std::unique_ptr<lua_State, LuaCloser> owned;
    lua_State* L = TranslatorStateFor(script, function, owned);
    if (!L) {
        QavLog("error running function 'Parser': %s\n", "no memory for the parser state");
        return false;
    }
    const bool kept = L == tl_translator.lua;
    lua_settop(L, 0);
    lua_getglobal(L, function);
    const int arguments = pushArguments(L);
    if (lua_pcall(L, arguments, 1, 0) != LUA_OK) {
        QavLog("error running function 'Parser': %s\n", QavTextInUtf8(qz::LuaErrorText(L, -1), kWholeText).c_str());
        if (kept) tl_translator.Close();
        return false;
    }
    const bool made = lua_isstring(L, -1);
    if (made) {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        result.assign(text, length);
    } else {
        QavLog("function 'Parser' must return a string\n");
    }
    lua_settop(L, 0);
    if (kept && qz::LuaBytesInUse(L) > kKeepTranslatorBytes) tl_translator.Close();
    return made;
}

void QavAbandonTranslatorState() {
    if (tl_translator.lua) QavKeepAbandonedState(tl_translator.lua);
    tl_translator.lua = nullptr;
    tl_translator.path.clear();
}

}  // namespace qav
