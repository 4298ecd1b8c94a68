// Lua states of the grammar library: the library's own print, the JSON
// globals, and the state a lattice's rule actions run in.
#pragma once

#include "zellib.h"  // RegistJson

namespace zel {

// print: writes its arguments to standard output separated by tabs, copies
// them into the state's message buffer separated by "/" with a "/" after
// the call, and hands the line to the print-line hook.
int luaB_print(lua_State* L);

// A state with the standard libraries, the module cjson (also the global
// cjson), the library's print and the rule-action functions; null when
// memory is short. io, os, math, utf8, debug, cjson and the rule-action
// functions are made when code first reads them (common/lua/lua_lazy_globals.h), and
// require finds those libraries as it finds the others.
lua_State* NewLatticeLuaState();
// Such a state guarded for code from outside (qz::GuardCodeFromOutside), as
// this thread last prepared it: nothing an earlier run on the thread set
// survives into it. Closed with lua_close; null when memory is short.
lua_State* NewGuardedLatticeLuaState();

}  // namespace zel
