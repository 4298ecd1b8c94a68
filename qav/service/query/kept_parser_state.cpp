#include "qav/service/query/kept_parser_state.h"

#include <atomic>
#include <mutex>
#include <vector>

#include <lua.hpp>

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_error_text.h"
#include "qav/index/base/qav_log.h"
#include "qav/service/lua/lua_slots.h"
#include "qav/service/query/parser_chunk.h"
#include "qav/service/query/query2lua.h"
#include "qav/service/query/text_convert.h"

namespace qav {

namespace {

// A state that holds more than this after a call is closed, so that one
// large call does not keep its memory for the thread's life.
constexpr size_t kKeepStateBytes = size_t{64} << 20;

// Abandoned states stay referenced here until the process ends: they may be
// broken, so they are neither used nor closed. The list itself is never
// destroyed, so that it outlives every thread.
std::mutex g_abandonedMutex;
std::vector<lua_State*>& AbandonedStates() {
    static auto* states = new std::vector<lua_State*>;
    return *states;
}

// The stamps of loaded states: every load takes the next.
std::atomic<uint64_t> g_nextStamp{1};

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

// One kept state: the script it was loaded from, the file's version then and
// the globals its load left. A state whose load failed serves the one call
// it was made for.
class KeptState {
public:
    KeptState() = default;
    KeptState(const KeptState&) = delete;
    KeptState& operator=(const KeptState&) = delete;
    ~KeptState() { Close(); }

    // The state for a call of script's functions, globals set back; null
    // when no state can be made. Unless linesNeeded, a full-text translator
    // may get the built chunk without its debug information (parser_chunk.h).
    lua_State* For(const std::string& script, const char* function, bool linesNeeded) {
        if (Serves(script)) {
            RestoreGlobals(lua_, globals_);
            return lua_;
        }
        Close();
        lua_ = QavNewLuaState();
        if (!lua_) return nullptr;
        lua_register(lua_, "UTF82GB", LuaUTF82GB);
        lua_register(lua_, "GB2UTF8", LuaGB2UTF8);
        if (LoadParserScript(lua_, script, function, loaded_, linesNeeded) != LUA_OK ||
            lua_pcall(lua_, 0, 0, 0) != LUA_OK) {
            QavLog("cannot run configuration file: %s\n",
                   QavTextInUtf8(qz::LuaErrorText(lua_, -1), kWholeText).c_str());
            lua_pop(lua_, 1);
            return lua_;
        }
        globals_ = CopyOfGlobals(lua_);
        script_ = script;
        kept_ = true;
        stamp_ = g_nextStamp.fetch_add(1, std::memory_order_relaxed);
        return lua_;
    }

    // The stamp of the state while it serves script unchanged, loaded from
    // the library's own script; 0 otherwise.
    uint64_t BuiltScriptStamp(const std::string& script, const FileIdentity* seen) {
        return Serves(script, seen) && loaded_.fromBuiltChunk ? stamp_ : 0;
    }

    // Whether the state runs the built chunk without its debug information.
    bool WithoutLines() const { return lua_ && loaded_.withoutLines; }

    // After a call: a failed call, a failed load or a state grown too large
    // is not kept.
    void AfterCall(bool failed) {
        if (failed || !kept_ || qz::LuaBytesInUse(lua_) > kKeepStateBytes) Close();
    }

    void Abandon() {
        if (lua_) {
            std::lock_guard<std::mutex> lock(g_abandonedMutex);
            AbandonedStates().push_back(lua_);
        }
        lua_ = nullptr;
        kept_ = false;
    }

private:
    // Whether the kept state was loaded from script and the file still holds
    // what was loaded: the same version, or the built text read again. seen:
    // as StillScriptVersion takes it.
    bool Serves(const std::string& script, const FileIdentity* seen = nullptr) {
        if (!kept_ || script_ != script) return false;
        if (StillScriptVersion(script, loaded_.version, seen)) return true;
        // The version read is taken only for a file that still holds the
        // built text: the next check would take another text for it.
        ScriptVersion now;
        if (!loaded_.fromBuiltChunk || !HoldsBuiltParserScript(script, &now)) return false;
        loaded_.version = now;
        return true;
    }

    void Close() {
        if (lua_) lua_close(lua_);
        lua_ = nullptr;
        kept_ = false;
    }

    lua_State* lua_ = nullptr;
    bool kept_ = false;  // loaded well, for its script's next calls
    std::string script_;
    LoadedScript loaded_;
    int globals_ = LUA_NOREF;  // registry reference of a copy of the globals
    uint64_t stamp_ = 0;        // names this load of the state among all
};

// A thread's states: one for the full-text translators' part of the script,
// one for the whole script.
struct KeptStates {
    KeptState fullText;
    KeptState whole;
};

thread_local KeptStates tl_states;

}  // namespace

bool CallParserFunction(const std::string& script, const char* function,
                        const std::function<int(lua_State*)>& pushArguments,
                        const std::function<void(lua_State*)>& takeResult, std::string& error,
                        std::optional<std::chrono::steady_clock::time_point> deadline) {
    error.clear();
    KeptState& kept = IsFullTextTranslator(function) ? tl_states.fullText : tl_states.whole;
    lua_State* L = nullptr;
    int status = LUA_OK;
    // A call that fails without the chunk's lines is made again with them,
    // so that its error tells where it arose.
    for (bool linesNeeded = false;; linesNeeded = true) {
        L = kept.For(script, function, linesNeeded);
        if (!L) {
            error = "no memory for the parser state";
            QavLog("error running function 'Parser': %s\n", error.c_str());
            return false;
        }
        lua_settop(L, 0);
        lua_getglobal(L, function);
        const int arguments = pushArguments(L);
        if (deadline) qz::StartLuaDeadline(L, *deadline);
        status = lua_pcall(L, arguments, 1, 0);
        if (deadline) qz::StopLuaDeadline(L);
        if (status == LUA_OK || !kept.WithoutLines()) break;
        kept.AfterCall(true);
    }
    if (status != LUA_OK) {
        error = qz::LuaErrorText(L, -1);
        QavLog("error running function 'Parser': %s\n", QavTextInUtf8(error, kWholeText).c_str());
    } else {
        takeResult(L);
    }
    lua_settop(L, 0);
    kept.AfterCall(status != LUA_OK);
    return status == LUA_OK;
}

uint64_t KeptBuiltParserStamp(const std::string& script, const FileIdentity* seen) {
    return tl_states.whole.BuiltScriptStamp(script, seen);
}

void QavAbandonParserState() {
    tl_states.fullText.Abandon();
    tl_states.whole.Abandon();
}

}  // namespace qav
