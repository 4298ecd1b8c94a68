// Bounds of the Lua states that run text from outside: every state keeps a
// memory cap in its allocator, and a run can be given a deadline that an
// instruction-count hook checks. A run that passes either bound ends with a
// Lua error; its caller asks which bound it was and answers accordingly.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

struct lua_State;

namespace qz {

// What ended a run early.
enum class LuaBreach {
    kNone,
    kTime,       // the deadline passed
    kPattern,    // a pattern search too costly to end before the deadline
    kMemory,     // the run ended for want of memory (the cap, mostly)
    kCancelled,  // the thread's cancel flag was raised
    kQuota,      // the program passed a bound its host keeps on what it writes
};

// A fresh state (nothing opened) whose allocator refuses to hold more than
// memoryLimit bytes, 0 meaning no cap. Null when memory is short. It is
// closed with lua_close as any other.
lua_State* NewBoundedLuaState(size_t memoryLimit);

// The region of memory a kept state (lua_state_template.h) cuts its blocks
// from while it is prepared, so that the region's bytes are the whole
// prepared state.
struct LuaRegion {
    char* bytes = nullptr;
    size_t size = 0;
    size_t top = 0;           // bytes cut so far
    bool cutting = true;      // new blocks come from the region
    bool overflowed = false;  // a block found no room there and was made outside it
    bool closed = false;      // lua_close ran: it freed the blocks outside the region
    void* bounds = nullptr;   // the state's bounds, which its close keeps
};

// NewBoundedLuaState whose blocks are cut from region while region->cutting.
// No block of the region is ever freed or resized in place: a block Lua
// resizes moves out of it. lua_close of the state keeps its bounds and sets
// region->closed; FreeRegionLuaBounds frees them once the state is done with.
lua_State* NewRegionLuaState(size_t memoryLimit, LuaRegion* region);
// Sets the bounds of a region's state back to those of a state just made
// that holds used bytes, capped at memoryLimit (0: no cap).
void ResetRegionLuaBounds(LuaRegion& region, size_t used, size_t memoryLimit);
// Frees the bounds of a region whose state is closed, and the blocks they keep.
void FreeRegionLuaBounds(LuaRegion& region);

// Starts the deadline of a run on L: from now on the hook ends the run
// (and every coroutine it makes) once the deadline has passed or this
// thread's cancel flag is raised. Clears the breach of an earlier run.
void StartLuaDeadline(lua_State* L, std::chrono::steady_clock::time_point deadline);
// Ends it, for a state that is kept between runs.
void StopLuaDeadline(lua_State* L);

// Seconds until the run's deadline (0 once it has passed); infinity when no
// deadline is running.
double LuaSecondsLeft(lua_State* L);

// Raises the breach as a Lua error when the run has passed a bound (or
// passes one now: the clock is read). For C functions that return after a
// long time without running a Lua instruction.
void CheckLuaBounds(lua_State* L);
// Records a breach and raises it; never returns.
[[noreturn]] void RaiseLuaBreach(lua_State* L, LuaBreach breach, const char* message);
// Raises the time breach with its usual text, for C code that found the
// run's deadline passed by its own clock.
[[noreturn]] void RaiseLuaTimeLimit(lua_State* L);

// What ended the last run on L early, if anything, given the status the run
// ended with: a memory error counts when the run ended with it, or when a
// protected call or load of the run caught one (PassOnMemoryError).
LuaBreach LuaBreachOf(lua_State* L, int status);
// Raises the memory breach when the value at index is Lua's memory error and
// an allocation of the run has failed: for the C functions that hand a caught
// error back as a value (protected calls, coroutines, load). A program that
// went on after running out of memory would only fill its cap again, and its
// answer would hide that it was cut short; its own errors still go on.
void PassOnMemoryError(lua_State* L, int index);
// The text of the last breach raised (empty when none).
std::string LuaBreachText(lua_State* L);
// Bytes the state holds now, the most it held, and its cap (0: none).
size_t LuaBytesInUse(lua_State* L);
size_t LuaPeakBytes(lua_State* L);
size_t LuaMemoryLimit(lua_State* L);
// Sets the cap of a state made by NewBoundedLuaState (0: none); what the
// state holds already counts.
void SetLuaMemoryLimit(lua_State* L, size_t memoryLimit);
// Whether an allocation failed (the cap refused it, or the system) since the
// deadline was started, even one that Lua's emergency collection then made
// room for.
bool LuaMemoryRefused(lua_State* L);

// Bytes of printed text one run may write to the log: text from outside
// never grows a log without bound. A run's deadline start renews them.
constexpr size_t kLoggedPrintBytesPerRun = size_t{64} << 10;
// Takes up to bytes of what the run on L may still print and answers how
// many it got: all of them when no deadline runs. firstShortfall is set on
// the first call of the run that gets fewer than it asked for.
size_t TakeLuaPrintBytes(lua_State* L, size_t bytes, bool& firstShortfall);

// The cancel flag the deadline hook reads on this thread (null: none). The
// flag must outlive the runs it is set for.
void SetLuaCancelFlag(const std::atomic<bool>* flag);

}  // namespace qz
