#include "qav/service/lua/query_state.h"

#include <vector>

#include <lua.hpp>

#include "qav/index/base/config.h"
#include "qav/service/lua/lua_slots.h"
#include "qav/service/lua/query_functions.h"
#include "common/lua/lua_lazy_globals.h"
#include "common/lua/lua_libraries.h"
#include "common/lua/lua_sandbox.h"
#include "common/lua/lua_state_template.h"
#include "qav/service/lua/query_bounds.h"

namespace qav {

namespace {

// The sandbox's libraries it does not wrap and the query functions, made
// when a program first reads them: a short query calls a few of them, and
// making them all was a large part of its start.
const std::vector<qz::LazyGlobal>* QueryGlobalsOnFirstUse() {
    static const std::vector<qz::LazyGlobal> globals = [] {
        std::vector<qz::LazyGlobal> list = qz::SandboxedLibrariesOnFirstUse();
        for (const QueryFunction& entry : QueryFunctionTable()) list.push_back({entry.name, entry.function, false});
        return list;
    }();
    return &globals;
}

// The libraries, the slots (their search left empty) and the sandbox of a
// state set up by QavSetUpLuaState.
bool PrepareQueryState(lua_State* L) {
    qz::OpenGuardedLibraries(L);
    QavSetSearchSlot(L, nullptr, kEngineStructured);
    qz::SandboxLuaState(L);
    qz::SetLazyGlobals(L, QueryGlobalsOnFirstUse());
    return true;
}

bool SetUpAndPrepare(lua_State* L) {
    QavSetUpLuaState(L);
    return PrepareQueryState(L);
}

// Room for the prepared state, some five times the 13 KB it takes.
constexpr size_t kPreparedStateRoom = size_t{64} << 10;

lua_State* NewStateFor(void* search, int kind) {
    // Each thread hands its query programs its prepared state, one at a
    // time; a program run while another holds it gets a state made for it.
    thread_local qz::LuaStateTemplate prepared(SetUpAndPrepare, kPreparedStateRoom);
    lua_State* L = prepared.Take(QavLuaMemoryLimitBytes());
    if (!L) {
        L = QavNewLuaState();
        if (!L) return nullptr;
        PrepareQueryState(L);
    }
    QavSetSearchSlot(L, search, kind);
    return L;
}

}  // namespace

lua_State* NewQueryState(CQAVSearch* search) { return NewStateFor(search, kEngineStructured); }

lua_State* NewFullTextQueryState(CBMSearch* search) { return NewStateFor(search, kEngineFullText); }

}  // namespace qav
