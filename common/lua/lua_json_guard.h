// The JSON module of the grammar library's Lua states works in C, outside
// the hook and the allocator: it nests as deep as its settings allow on the
// C stack, and encodes into a buffer of its own, which a table whose parts
// are shared many times over can grow by gigabytes. A guarded module keeps
// both inside the run's bounds.
#pragma once

struct lua_State;

namespace qz {

// Depth of nesting the module's depth settings may allow at most (its own
// default).
constexpr int kMaxJsonDepth = 1000;

// Guards the module in the global cjson, or when that is not yet made the
// loaded module, when there is one, the modules its new makes, and the
// globals encode and decode when they are its functions: the depth settings
// refuse more than kMaxJsonDepth, and encode first weighs the text it would
// write, looking at the deadline as it goes, and holds room for the module's
// buffer within the state's memory cap while the buffer may live. The
// global is read without being made: a state that makes its libraries on
// first read guards the module as it makes it (GuardJsonModuleMadeLater).
void GuardJsonModule(lua_State* L);

// Guards the module table on top of the stack, just made, when
// GuardJsonModule has guarded the state before.
void GuardJsonModuleMadeLater(lua_State* L);

}  // namespace qz
