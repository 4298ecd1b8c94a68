#include "qav/service/lua/query_state.h"

#include <vector>

#include <lua.hpp>

#include "qav/index/base/config.h"
#include "qav/service/lua/lua_slots.h"
#include "qav/service/lua/query_functions.h"
#include "common/lua/lua_lazy_globals.h"
#include "common/lua/lua_libraries.h"
#include "common/lua/lua_sandbox.h"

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

lua_State* NewStateFor(void* search, int kind) {
    lua_State* L = QavNewLuaState();
    if (!L) return nullptr;
    qz::OpenGuardedLibraries(L);
    QavSetSearchSlot(L, search, kind);
    qz::SandboxLuaState(L);
    qz::SetLazyGlobals(L, QueryGlobalsOnFirstUse());
    return L;
}

}  // namespace

lua_State* NewQueryState(CQAVSearch* search) { return NewStateFor(search, kEngineStructured); }

lua_State* NewFullTextQueryState(CBMSearch* search) { return NewStateFor(search, kEngineFullText); }

}  // namespace qav
