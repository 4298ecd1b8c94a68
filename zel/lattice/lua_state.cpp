#include "zel/lattice/lua_state.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <lua.hpp>

#include "common/lua/lua_json_guard.h"
#include "common/lua/lua_lazy_globals.h"
#include "common/lua/lua_libraries.h"
#include "common/lua/lua_print_budget.h"
#include "common/lua/lua_sandbox.h"
#include "common/lua/lua_slots.h"
#include "common/lua/lua_state_template.h"
#include "zel/lattice/bounded_text.h"
#include "zel/lattice/lua_slots.h"
#include "zel/lattice/scripting_hooks.h"

extern "C" int luaopen_cjson(lua_State* L);

namespace zel {

namespace {

// The JSON module, guarded as it is made when the state's code from outside
// is: opening it cost more than any other library, for sentences whose
// actions seldom use it.
int OpenJsonModule(lua_State* L) {
    luaopen_cjson(L);
    qz::GuardJsonModuleMadeLater(L);
    return 1;
}

constexpr size_t kLineSize = 1048576;

const luaL_Reg kOpenedAtOnce[] = {{LUA_GNAME, luaopen_base},         {LUA_LOADLIBNAME, luaopen_package},
                                  {LUA_COLIBNAME, luaopen_coroutine}, {LUA_TABLIBNAME, luaopen_table},
                                  {LUA_STRLIBNAME, luaopen_string}};

const luaL_Reg kMadeOnFirstUse[] = {{LUA_IOLIBNAME, luaopen_io},     {LUA_OSLIBNAME, luaopen_os},
                                    {LUA_MATHLIBNAME, luaopen_math}, {LUA_UTF8LIBNAME, luaopen_utf8},
                                    {LUA_DBLIBNAME, luaopen_debug},  {"cjson", OpenJsonModule}};

// The libraries made on first use, then the rule-action functions.
const std::vector<qz::LazyGlobal>& LatticeGlobalsOnFirstUse() {
    static const std::vector<qz::LazyGlobal> globals = [] {
        std::vector<qz::LazyGlobal> list;
        for (const luaL_Reg& library : kMadeOnFirstUse) list.push_back({library.name, library.func, true});
        const std::vector<qz::LazyGlobal>& actions = ActionGlobals();
        list.insert(list.end(), actions.begin(), actions.end());
        return list;
    }();
    return globals;
}

// package.preload's loader of a library made on first use: the very module
// its global is or will be, as luaL_requiref keeps one per state.
int LoadMadeOnFirstUse(lua_State* L) {
    const luaL_Reg& library = kMadeOnFirstUse[lua_tointeger(L, lua_upvalueindex(1))];
    luaL_requiref(L, library.name, library.func, 0);
    return 1;
}

// require of a library not yet made finds it, as if it had been opened.
void PreloadLibrariesMadeOnFirstUse(lua_State* L) {
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
    for (lua_Integer i = 0; i < static_cast<lua_Integer>(std::size(kMadeOnFirstUse)); ++i) {
        lua_pushinteger(L, i);
        lua_pushcclosure(L, LoadMadeOnFirstUse, 1);
        lua_setfield(L, -2, kMadeOnFirstUse[i].name);
    }
    lua_pop(L, 1);
}

// The line of the current call. Kept outside the call's stack frame: a Lua
// error leaves print by a long jump, which would skip a local's destructor.
thread_local std::string t_line;

void AppendToLine(const char* text, size_t length) {
    size_t room = kLineSize - 1 - t_line.size();
    t_line.append(text, length < room ? length : room);
}

// Copies text into the message buffer, or stops print when it does not fit.
void AppendToMessages(lua_State* L, BoundedText* messages, const char* text) {
    if (!messages) return;
    size_t length = std::strlen(text);
    if (messages->Length() + length > messages->capacity() - 1) luaL_error(L, "Too long");
    messages->Append(text, length);
}

}  // namespace

int luaB_print(lua_State* L) {
    int n = lua_gettop(L);
    BoundedText* messages = MessageBufferOf(L);
    t_line.clear();
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t length = 0;
        const char* s = lua_tolstring(L, -1, &length);
        if (!s) return luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1) {
            AppendToLine("\t", 1);
            qz::WriteWithinPrintBudget(L, stdout, "\t", 1);
            AppendToMessages(L, messages, "/");
        }
        AppendToLine(s, length);
        qz::WriteWithinPrintBudget(L, stdout, s, length);
        AppendToMessages(L, messages, s);
        lua_pop(L, 1);
    }
    lua_print_hook(t_line);
    t_line.clear();
    qz::WriteWithinPrintBudget(L, stdout, "\n", 1);
    std::fflush(stdout);
    if (messages) {
        if (messages->Length() + 1 <= messages->capacity() - 1)
            messages->Append("/", 1);
        else
            messages->Empty();
    }
    return 0;
}

namespace {

void OpenLatticeLibraries(lua_State* L) {
    // Opened at once: the libraries whose functions the guards of code from
    // outside wrap (qz::GuardCodeFromOutside, which may follow) but the JSON
    // module, which is guarded as it is made, and package, whose require
    // must find every library. The rest, and the rule-action
    // functions, are made when an action first reads them: a state is made
    // for every sentence, and making them all cost as much as a short
    // analysis.
    for (const luaL_Reg& library : kOpenedAtOnce) {
        luaL_requiref(L, library.name, library.func, 1);
        lua_pop(L, 1);
    }
    lua_register(L, "print", luaB_print);
    PreloadLibrariesMadeOnFirstUse(L);
    qz::SetLazyGlobals(L, &LatticeGlobalsOnFirstUse());
}

}  // namespace

lua_State* NewLatticeLuaState() {
    lua_State* L = NewLuaState();
    if (L) OpenLatticeLibraries(L);
    return L;
}

namespace {

// A lattice state guarded for code from outside, its slots made empty: the
// slot block then lies in the prepared bytes, and nothing a run leaves in it
// reaches the next.
void GuardLatticeState(lua_State* L) {
    qz::ClearLuaSlots(L);
    OpenLatticeLibraries(L);
    lua_setlattiace(L, nullptr);
    qz::GuardCodeFromOutside(L);
}

bool PrepareGuardedLatticeState(lua_State* L) {
    GuardLatticeState(L);
    // What the other states make on first read is made here once, as it
    // would be made then: copied back with the rest, it costs a sentence
    // nothing, where making the functions its actions call cost it more
    // than the copy. The JSON module is still made on first read: it holds
    // memory of its own outside the state, which each close of the copied
    // back state would free again.
    for (const qz::LazyGlobal& global : LatticeGlobalsOnFirstUse()) {
        if (global.function == OpenJsonModule) continue;
        lua_getglobal(L, global.name);
        lua_pop(L, 1);
    }
    return true;
}

// Room for the prepared state, some three times the 40 KB it takes.
constexpr size_t kPreparedStateRoom = size_t{128} << 10;

}  // namespace

lua_State* NewGuardedLatticeLuaState() {
    // Each thread hands its analyses its prepared state, one at a time; an
    // analysis run while another holds it gets a state made for it.
    thread_local qz::LuaStateTemplate prepared(PrepareGuardedLatticeState, kPreparedStateRoom);
    if (lua_State* L = prepared.Take(0)) {
        // Its random numbers start afresh, as a new state's would, not where
        // they started when it was prepared.
        lua_getglobal(L, LUA_MATHLIBNAME);
        qz::SeedRandomAfresh(L);
        lua_pop(L, 1);
        return L;
    }
    // Made for one analysis, it makes on first read only what that reads.
    lua_State* L = NewLuaState();
    if (L) GuardLatticeState(L);
    return L;
}

}  // namespace zel

int RegistJson(lua_State* L) {
    if (!L) return 0;
    luaL_requiref(L, "cjson", zel::OpenJsonModule, 0);
    lua_getfield(L, -1, "encode");
    lua_setglobal(L, "encode");
    lua_getfield(L, -1, "decode");
    lua_setglobal(L, "decode");
    lua_pop(L, 1);
    return 1;
}
