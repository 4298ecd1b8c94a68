#include "common/lua/lua_protected_calls.h"

#include <initializer_list>

#include <lua.hpp>

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_wrapped_functions.h"

namespace qz {

namespace {

// Continuation (and tail) of a guarded protected call: the call's results
// stay, unless the run passed a bound meanwhile or the call caught the run
// running out of memory (pcall, resume and close answer false and the error).
int AfterProtectedCall(lua_State* L, int, lua_KContext) {
    CheckLuaBounds(L);
    if (lua_gettop(L) >= 2 && lua_isboolean(L, 1) && !lua_toboolean(L, 1)) PassOnMemoryError(L, 2);
    return lua_gettop(L);
}

// The original function (upvalue 1) called with every argument.
int GuardedProtectedCall(lua_State* L) {
    CheckLuaBounds(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    // Continued after a yield: a coroutine may yield across a protected call.
    lua_callk(L, lua_gettop(L) - 1, LUA_MULTRET, 0, AfterProtectedCall);
    return AfterProtectedCall(L, LUA_OK, 0);
}

// The steps of xpcall(f, handler, ...): the stack holds the handler below
// what the step before left.
enum XpcallStep : lua_KContext { kAfterCall, kAfterHandler };

// What Lua answers when a message handler fails.
constexpr char kHandlerFailed[] = "error in error handling";

// Goes on with xpcall after a step: f's results on success; else the
// handler called, protected, with the error value; then false and the
// handler's result.
int ContinueXpcall(lua_State* L, int, lua_KContext step) {
    CheckLuaBounds(L);
    if (step == kAfterCall) {
        // [handler, ok, results...] or [handler, false, error]
        if (lua_toboolean(L, 2)) {
            lua_remove(L, 1);
            return lua_gettop(L);
        }
        lua_settop(L, 3);
        PassOnMemoryError(L, 3);
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_callk(L, 2, 2, kAfterHandler, ContinueXpcall);
    }
    // [handler, false, error, handled, value]
    if (!lua_toboolean(L, 4)) lua_pushstring(L, kHandlerFailed);
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;
}

// xpcall(f, handler, ...) as the protected call of f (the original pcall is
// upvalue 1) followed by the handler: the handler runs once the stack has
// unwound, with the hook on, so that it is bound by the deadline as any
// other code; a breach passes through without reaching it.
int XpcallHandledAfterUnwinding(lua_State* L) {
    CheckLuaBounds(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    lua_remove(L, 2);
    lua_insert(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 2);
    // [handler, pcall, f, ...]
    lua_callk(L, lua_gettop(L) - 2, LUA_MULTRET, kAfterCall, ContinueXpcall);
    return ContinueXpcall(L, LUA_OK, kAfterCall);
}

// The function coroutine.wrap returns: resumes its coroutine (upvalue 1).
// A coroutine that ended with an error has its to-be-closed variables
// closed, unless the error was a breach: the hook raised it, and Lua would
// run the closing code with the hook off.
int ResumeWrapped(lua_State* L) {
    CheckLuaBounds(L);
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    const int arguments = lua_gettop(L);
    if (lua_status(co) == LUA_OK && lua_gettop(co) == 0) return luaL_error(L, "cannot resume dead coroutine");
    if (!lua_checkstack(co, arguments)) return luaL_error(L, "too many arguments to resume");
    lua_xmove(L, co, arguments);
    int results = 0;
    const int status = lua_resume(co, L, arguments, &results);
    if (status == LUA_OK || status == LUA_YIELD) {
        if (!lua_checkstack(L, results + 1)) {
            lua_pop(co, results);
            return luaL_error(L, "too many results to resume");
        }
        lua_xmove(co, L, results);
        return results;
    }
    CheckLuaBounds(L);
    // The closing code receives the error; the error after it is raised.
    const int closed = lua_resetthread(co);
    lua_xmove(co, L, 1);
    if (closed != LUA_ERRMEM && lua_type(L, -1) == LUA_TSTRING) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

int WrapGuarded(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    lua_pushcclosure(L, ResumeWrapped, 1);
    return 1;
}

}  // namespace

void GuardProtectedCalls(lua_State* L) {
    lua_pushglobaltable(L);
    // xpcall's guard calls the original pcall: taken before pcall is replaced.
    if (lua_getfield(L, -1, "pcall") == LUA_TFUNCTION) {
        lua_pushcclosure(L, XpcallHandledAfterUnwinding, 1);
        lua_setfield(L, -2, "xpcall");
    } else {
        lua_pop(L, 1);
    }
    WrapField(L, "pcall", GuardedProtectedCall);
    lua_pop(L, 1);
    if (lua_getglobal(L, "coroutine") == LUA_TTABLE) {
        for (const char* name : {"resume", "close"}) WrapField(L, name, GuardedProtectedCall);
        lua_pushcfunction(L, WrapGuarded);
        lua_setfield(L, -2, "wrap");
    }
    lua_pop(L, 1);
}

}  // namespace qz
