#include "common/lua/lua_state_template.h"

#include <cstring>
#include <new>

#include <lua.hpp>

namespace qz {

LuaStateTemplate::~LuaStateTemplate() {
    if (!state_) return;
    if (!region_.closed) {
        // Still out as its thread ends: whoever holds it may close it yet,
        // so the region and its bounds stay.
        regionBytesHeld_.release();
        return;
    }
    FreeRegionLuaBounds(region_);
}

bool LuaStateTemplate::Make() {
    regionBytesHeld_.reset(new (std::nothrow) char[regionBytes_]);
    if (!regionBytesHeld_) return false;
    region_ = LuaRegion{};
    region_.bytes = regionBytesHeld_.get();
    region_.size = regionBytes_;
    lua_State* L = NewRegionLuaState(0, &region_);
    if (!L) return false;
    const bool prepared = prepare_(L);
    // The collector's next cycle then starts only once a program has made
    // about as much again as the prepared state holds: a short program runs
    // no collection steps over the prepared objects, which it never frees.
    if (prepared) lua_gc(L, LUA_GCCOLLECT);
    region_.cutting = false;
    prepared_.reset(prepared && !region_.overflowed ? new (std::nothrow) char[region_.top] : nullptr);
    if (!prepared_) {
        lua_close(L);
        FreeRegionLuaBounds(region_);
        return false;
    }
    std::memcpy(prepared_.get(), region_.bytes, region_.top);
    preparedUsed_ = LuaBytesInUse(L);
    state_ = L;
    region_.closed = true;  // not out: the first Take may hand it out
    return true;
}

lua_State* LuaStateTemplate::Take(size_t memoryLimit) {
    if (unusable_) return nullptr;
    if (!state_ && !Make()) {
        unusable_ = true;
        return nullptr;
    }
    if (!region_.closed) return nullptr;
    std::memcpy(region_.bytes, prepared_.get(), region_.top);
    region_.closed = false;
    ResetRegionLuaBounds(region_, preparedUsed_, memoryLimit);
    return state_;
}

}  // namespace qz
