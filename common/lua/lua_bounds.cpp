#include "common/lua/lua_bounds.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <lua.hpp>

#include "common/lua/lua_small_blocks.h"

namespace qz {

namespace {

using Clock = std::chrono::steady_clock;

// What Lua's memory error says (MEMERRMSG of its sources).
constexpr char kLuaMemoryError[] = "not enough memory";

// Instructions between two looks at the clock: a look costs far less than a
// thousand instructions, and the hook still fires every few microseconds.
constexpr int kHookInstructions = 1000;

// The bounds of one state, reached through its allocator's user data. Lua
// raises errors with longjmp, which never leaves a function of these, so
// the kept blocks' destructor runs when the state is closed.
struct Bounds {
    LuaSmallBlocks smallBlocks;
    size_t limit = 0;
    size_t used = 0;
    size_t peak = 0;
    void* stateBlock = nullptr;  // the state's own block, freed last by lua_close
    bool adopted = false;        // the state was made: its close frees these bounds
    LuaRegion* region = nullptr; // a kept state's (NewRegionLuaState)

    bool refused = false;        // an allocation failed since the run started

    bool armed = false;
    size_t printLeft = 0;        // bytes the run may still print to the log
    bool printCut = false;       // the run printed more than that
    Clock::time_point deadline{};
    LuaBreach breach = LuaBreach::kNone;
    char breachText[200] = "";
};

thread_local const std::atomic<bool>* tl_cancelFlag = nullptr;

// The blocks the last state closed on this thread kept, for the next one
// made here: a fresh state would otherwise take each of its first few
// hundred blocks from the C allocator and give them all back at its close.
// A state a thread's other objects close as the thread ends, after these
// blocks were freed, keeps its own: the flag, which needs no destructor, is
// still there to say so.
thread_local bool tl_closedStatesBlocksGone = false;
struct ClosedStatesBlocks {
    ~ClosedStatesBlocks() { tl_closedStatesBlocksGone = true; }
    LuaSmallBlocks blocks;
};
thread_local ClosedStatesBlocks tl_closedStatesBlocks;

void TradeWithClosedStates(LuaSmallBlocks& blocks) {
    if (!tl_closedStatesBlocksGone) blocks.Swap(tl_closedStatesBlocks.blocks);
}

// Whether the block lies in the region of a kept state, whose bytes are
// the prepared state's and are never handed back.
bool InRegion(const Bounds& bounds, const void* block) {
    const LuaRegion* region = bounds.region;
    if (!region) return false;
    const auto at = reinterpret_cast<uintptr_t>(block);
    const auto begin = reinterpret_cast<uintptr_t>(region->bytes);
    return at >= begin && at - begin < region->size;
}

// A block cut from the region while it is being cut; null when there is
// none or it has no room left. A small block takes the whole size of its
// class, as the state's free lists give it, so that Resize may keep it for
// any size of that class.
void* CutFromRegion(LuaRegion* region, size_t size) {
    constexpr size_t kGrain = 16;
    if (!region || !region->cutting) return nullptr;
    const size_t rounded = (size + kGrain - 1) / kGrain * kGrain;
    if (rounded > region->size - region->top) {
        region->overflowed = true;
        return nullptr;
    }
    void* block = region->bytes + region->top;
    region->top += rounded;
    return block;
}

// A new block of size bytes.
void* NewBlock(Bounds& bounds, size_t size) {
    if (void* block = CutFromRegion(bounds.region, size)) return block;
    return LuaSmallBlocks::IsSmall(size) ? bounds.smallBlocks.Take(size) : std::malloc(size);
}

// Frees a block of the state's whose size Lua gives.
void Release(Bounds& bounds, void* block, size_t size) {
    if (InRegion(bounds, block)) return;
    if (LuaSmallBlocks::IsSmall(size))
        bounds.smallBlocks.Give(block, size);
    else
        std::free(block);
}

// The block resized as realloc would, small blocks taken from and given
// back to the state's own lists.
void* Resize(Bounds& bounds, void* block, size_t old, size_t size) {
    if (block && LuaSmallBlocks::SameClass(old, size)) return block;
    if (!InRegion(bounds, block) && !LuaSmallBlocks::IsSmall(old) && !LuaSmallBlocks::IsSmall(size))
        return std::realloc(block, size);
    void* fresh = NewBlock(bounds, size);
    // A block that cannot move when it shrinks serves as it is: it is at
    // least as large as any block of the smaller size's class.
    if (!fresh) return size < old ? block : nullptr;
    if (block) {
        std::memcpy(fresh, block, std::min(old, size));
        Release(bounds, block, old);
    }
    return fresh;
}

// Whether the cap refuses to grow a block of old bytes to size bytes;
// shrinking never fails: Lua relies on it.
bool Refuses(Bounds& bounds, size_t old, size_t size) {
    if (!bounds.limit || size <= old || bounds.used - old + size <= bounds.limit) return false;
    bounds.refused = true;
    return true;
}

// The block that now holds size bytes instead of old, counted; null as given
// (the system's own refusal, noted as the cap's is).
void* Counted(Bounds& bounds, void* block, size_t old, size_t size) {
    if (!block) {
        bounds.refused = true;
        return nullptr;
    }
    if (!bounds.stateBlock) bounds.stateBlock = block;
    bounds.used = bounds.used - old + size;
    if (bounds.used > bounds.peak) bounds.peak = bounds.used;
    return block;
}

// The state's own block, freed by lua_close after everything else; the
// bounds go with it when the state was made with them. A kept state's
// block and bounds stay for its next use, which copies its region back.
[[gnu::noinline]] void FreeStateBlock(Bounds& bounds, void* block) {
    if (bounds.region) {
        if (!InRegion(bounds, block)) std::free(block);
        bounds.region->closed = true;
        return;
    }
    std::free(block);
    if (!bounds.adopted) return;
    TradeWithClosedStates(bounds.smallBlocks);
    delete &bounds;
}

// A block resized in place or moved, counted.
[[gnu::noinline]] void* Reallocate(Bounds& bounds, void* block, size_t old, size_t size) {
    if (Refuses(bounds, old, size)) return nullptr;
    return Counted(bounds, Resize(bounds, block, old, size), old, size);
}

// Lua makes and frees small blocks far more often than it resizes one:
// those two are told apart first and take the free lists straight, the
// rarer paths being calls of their own that this one hands over to.
void* BoundedAlloc(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto& bounds = *static_cast<Bounds*>(ud);
    if (nsize == 0) {
        if (!ptr) return nullptr;
        bounds.used -= osize;
        if (ptr == bounds.stateBlock) {
            FreeStateBlock(bounds, ptr);
        } else {
            Release(bounds, ptr, osize);
        }
        return nullptr;
    }
    if (ptr) return Reallocate(bounds, ptr, osize, nsize);
    if (Refuses(bounds, 0, nsize)) return nullptr;
    if (bounds.region) return Counted(bounds, NewBlock(bounds, nsize), 0, nsize);
    return Counted(bounds, LuaSmallBlocks::IsSmall(nsize) ? bounds.smallBlocks.Take(nsize) : std::malloc(nsize), 0,
                   nsize);
}

// The bounds of a state made by NewBoundedLuaState; null for any other.
Bounds* BoundsOf(lua_State* L) {
    void* ud = nullptr;
    return lua_getallocf(L, &ud) == BoundedAlloc ? static_cast<Bounds*>(ud) : nullptr;
}

const char* BreachLabel(LuaBreach breach) {
    switch (breach) {
        case LuaBreach::kCancelled: return "the program was cancelled: its client has gone";
        default: return "time limit: the program ran past its deadline";
    }
}

// Records a time or cancel breach when one has happened.
void NoteDeadline(Bounds& bounds) {
    if (!bounds.armed || bounds.breach != LuaBreach::kNone) return;
    LuaBreach breach = LuaBreach::kNone;
    if (tl_cancelFlag && tl_cancelFlag->load(std::memory_order_relaxed)) {
        breach = LuaBreach::kCancelled;
    } else if (Clock::now() >= bounds.deadline) {
        breach = LuaBreach::kTime;
    }
    if (breach == LuaBreach::kNone) return;
    bounds.breach = breach;
    std::snprintf(bounds.breachText, sizeof bounds.breachText, "%s", BreachLabel(breach));
}

void DeadlineHook(lua_State* L, lua_Debug*) {
    Bounds* bounds = BoundsOf(L);
    if (!bounds) return;
    NoteDeadline(*bounds);
    if (bounds->breach == LuaBreach::kNone) return;
    // From now on every instruction of this coroutine fails, so that the
    // error cannot be caught and the loop resumed.
    lua_sethook(L, DeadlineHook, LUA_MASKCOUNT, 1);
    luaL_error(L, "%s", bounds->breachText);
}

// An error outside any protected call: Lua aborts the process after this.
int Panic(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", text ? text : "?");
    return 0;
}

}  // namespace

lua_State* NewBoundedLuaState(size_t memoryLimit) {
    auto* bounds = new (std::nothrow) Bounds;
    if (!bounds) return nullptr;
    bounds->limit = memoryLimit;
    TradeWithClosedStates(bounds->smallBlocks);
    lua_State* L = lua_newstate(BoundedAlloc, bounds);
    if (!L) {
        delete bounds;
        return nullptr;
    }
    bounds->adopted = true;
    lua_atpanic(L, Panic);
    return L;
}

lua_State* NewRegionLuaState(size_t memoryLimit, LuaRegion* region) {
    auto* bounds = new (std::nothrow) Bounds;
    if (!bounds) return nullptr;
    bounds->limit = memoryLimit;
    bounds->region = region;
    lua_State* L = lua_newstate(BoundedAlloc, bounds);
    if (!L) {
        delete bounds;
        return nullptr;
    }
    region->bounds = bounds;
    lua_atpanic(L, Panic);
    return L;
}

void ResetRegionLuaBounds(LuaRegion& region, size_t used, size_t memoryLimit) {
    auto& bounds = *static_cast<Bounds*>(region.bounds);
    bounds.limit = memoryLimit;
    bounds.used = used;
    bounds.peak = used;
    bounds.refused = false;
    bounds.armed = false;
    bounds.printLeft = 0;
    bounds.printCut = false;
    bounds.deadline = {};
    bounds.breach = LuaBreach::kNone;
    bounds.breachText[0] = '\0';
}

void FreeRegionLuaBounds(LuaRegion& region) {
    delete static_cast<Bounds*>(region.bounds);
    region.bounds = nullptr;
}

void StartLuaDeadline(lua_State* L, std::chrono::steady_clock::time_point deadline) {
    Bounds* bounds = BoundsOf(L);
    if (!bounds) return;
    bounds->armed = true;
    bounds->deadline = deadline;
    bounds->breach = LuaBreach::kNone;
    bounds->breachText[0] = '\0';
    bounds->refused = false;
    bounds->printLeft = kLoggedPrintBytesPerRun;
    bounds->printCut = false;
    lua_sethook(L, DeadlineHook, LUA_MASKCOUNT, kHookInstructions);
}

void StopLuaDeadline(lua_State* L) {
    if (Bounds* bounds = BoundsOf(L)) bounds->armed = false;
    lua_sethook(L, nullptr, 0, 0);
}

double LuaSecondsLeft(lua_State* L) {
    const Bounds* bounds = BoundsOf(L);
    if (!bounds || !bounds->armed) return std::numeric_limits<double>::infinity();
    return std::max(0.0, std::chrono::duration<double>(bounds->deadline - Clock::now()).count());
}

void CheckLuaBounds(lua_State* L) {
    Bounds* bounds = BoundsOf(L);
    if (!bounds) return;
    NoteDeadline(*bounds);
    if (bounds->breach != LuaBreach::kNone) luaL_error(L, "%s", bounds->breachText);
}

void RaiseLuaBreach(lua_State* L, LuaBreach breach, const char* message) {
    if (Bounds* bounds = BoundsOf(L)) {
        bounds->breach = breach;
        std::snprintf(bounds->breachText, sizeof bounds->breachText, "%s", message);
    }
    luaL_error(L, "%s", message);
    std::abort();  // luaL_error does not return
}

void RaiseLuaTimeLimit(lua_State* L) { RaiseLuaBreach(L, LuaBreach::kTime, BreachLabel(LuaBreach::kTime)); }

LuaBreach LuaBreachOf(lua_State* L, int status) {
    const Bounds* bounds = BoundsOf(L);
    if (bounds && bounds->breach != LuaBreach::kNone) return bounds->breach;
    return status == LUA_ERRMEM ? LuaBreach::kMemory : LuaBreach::kNone;
}

void PassOnMemoryError(lua_State* L, int index) {
    const Bounds* bounds = BoundsOf(L);
    if (!bounds || !bounds->armed || !bounds->refused || lua_type(L, index) != LUA_TSTRING) return;
    // Lua's one text of the memory error; a program's own error() of it
    // carries its place, unless the program strips it while memory ran out.
    if (std::strcmp(lua_tostring(L, index), kLuaMemoryError) != 0) return;
    RaiseLuaBreach(L, LuaBreach::kMemory, "memory limit: the program ran out of memory");
}

std::string LuaBreachText(lua_State* L) {
    const Bounds* bounds = BoundsOf(L);
    return bounds ? bounds->breachText : "";
}

size_t LuaBytesInUse(lua_State* L) {
    const Bounds* bounds = BoundsOf(L);
    return bounds ? bounds->used : 0;
}

size_t LuaPeakBytes(lua_State* L) {
    const Bounds* bounds = BoundsOf(L);
    return bounds ? bounds->peak : 0;
}

size_t LuaMemoryLimit(lua_State* L) {
    const Bounds* bounds = BoundsOf(L);
    return bounds ? bounds->limit : 0;
}

void SetLuaMemoryLimit(lua_State* L, size_t memoryLimit) {
    if (Bounds* bounds = BoundsOf(L)) bounds->limit = memoryLimit;
}

bool LuaMemoryRefused(lua_State* L) {
    const Bounds* bounds = BoundsOf(L);
    return bounds && bounds->refused;
}

size_t TakeLuaPrintBytes(lua_State* L, size_t bytes, bool& firstShortfall) {
    firstShortfall = false;
    Bounds* bounds = BoundsOf(L);
    if (!bounds || !bounds->armed) return bytes;
    const size_t taken = std::min(bytes, bounds->printLeft);
    bounds->printLeft -= taken;
    if (taken < bytes && !bounds->printCut) firstShortfall = bounds->printCut = true;
    return taken;
}

void SetLuaCancelFlag(const std::atomic<bool>* flag) { tl_cancelFlag = flag; }

}  // namespace qz
