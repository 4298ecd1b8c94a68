// The guards of common/lua put a C closure in place of a library function;
// the closure holds the function it wraps as its first upvalue and calls it
// once its checks pass.
#pragma once

struct lua_State;

namespace qz {

// Replaces field name of the table on top of the stack by wrapper, with the
// function the field held as its upvalue 1; nothing when the field holds
// no function.
void WrapField(lua_State* L, const char* name, int (*wrapper)(lua_State*));

// Calls the wrapped function (upvalue 1) with the whole stack as its
// arguments; its results become the stack, whose size is answered.
int CallWrapped(lua_State* L);

}  // namespace qz
