#include "qav/service/lua/result_args.h"

#include "qav/fulltext/search/bm_search.h"
#include "qav/search/atom/result_handle.h"
#include "qav/search/qav_search.h"

namespace qav {

namespace {

[[noreturn]] void RaiseNoResult(lua_State* L, lua_Integer handle) {
    luaL_error(L, "stale result handle %I: its result was freed or replaced, or it is another query's", handle);
    __builtin_unreachable();
}

}  // namespace

uint64_t ResultArg(lua_State* L, int index, CQAVSearch& search) {
    const lua_Integer value = luaL_checkinteger(L, index);
    const uint64_t handle = static_cast<uint64_t>(value);
    // A slot freed by the function that used its result still holds that
    // result under the same handle until a later search refills it, which
    // gives the slot a new handle.
    if (IsGivenResultHandle(handle) && !search.AtomSlot(handle) && !search.MergedSlot(handle))
        RaiseNoResult(L, value);
    return handle;
}

int64_t ResultArg(lua_State* L, int index, CBMSearch& search) {
    const lua_Integer value = luaL_checkinteger(L, index);
    if (IsGivenResultHandle(static_cast<uint64_t>(value)) && !search.SlotOf(value)) RaiseNoResult(L, value);
    return value;
}

}  // namespace qav
