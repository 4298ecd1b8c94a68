// A Lua state prepared once (libraries opened, sandboxed) and handed out
// again and again exactly as it was prepared. Opening the libraries makes
// hundreds of strings, tables and closures, which cost a short program more
// than its own run; copying the prepared bytes back costs a fraction of it.
//
// While it is prepared, the state cuts every block from one region of memory
// (lua_bounds.h), whose bytes are then kept. Each Take copies them back over
// the region: whatever a program changed before (globals, the metatable of
// strings, library tables, the registry and what it holds, upvalues of
// library functions, the collector's state) is as prepared again, since all
// of it lies in the region. What the program made outside the region went
// when the state was closed, as a fresh state's blocks go.
#pragma once

#include <cstddef>
#include <memory>

#include "common/lua/lua_bounds.h"

struct lua_State;

namespace qz {

class LuaStateTemplate {
public:
    // Prepares a state: false when it could not.
    using Prepare = bool (*)(lua_State* L);

    // The state is prepared at the first Take, in a region of regionBytes.
    LuaStateTemplate(Prepare prepare, size_t regionBytes) : prepare_(prepare), regionBytes_(regionBytes) {}
    ~LuaStateTemplate();
    LuaStateTemplate(const LuaStateTemplate&) = delete;
    LuaStateTemplate& operator=(const LuaStateTemplate&) = delete;

    // The prepared state as prepared, its memory capped at memoryLimit bytes
    // (0: no cap), to be closed with lua_close as any other, which leaves it
    // for the next Take. Null while it is out (taken and not closed yet) and
    // when it cannot be kept (its preparation failed or outgrew the region):
    // the caller then makes a state of its own.
    lua_State* Take(size_t memoryLimit);

private:
    bool Make();

    Prepare prepare_;
    size_t regionBytes_;
    std::unique_ptr<char[]> regionBytesHeld_;
    std::unique_ptr<char[]> prepared_;  // the region's bytes when prepared
    LuaRegion region_;
    size_t preparedUsed_ = 0;           // bytes the prepared state holds
    lua_State* state_ = nullptr;
    bool unusable_ = false;
};

}  // namespace qz
