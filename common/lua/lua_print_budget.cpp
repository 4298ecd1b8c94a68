#include "common/lua/lua_print_budget.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <new>
#include <random>
#include <string>

#include <lua.hpp>

#include "common/lua/lua_bounds.h"

namespace qz {

namespace {

// Client addresses are filed in this many budgets by a hash of their text;
// two addresses that meet in one share it. The hash is seeded anew by every
// process that loads the library, so a client cannot choose a neighbour.
constexpr size_t kAddressBudgets = 1024;

// A budget of a minute in one word, so that processes sharing it take from
// it without a lock: the minute it counts (0: none yet), whether its
// shortfall was noted in the log, and the bytes taken in that minute.
constexpr int kByteBits = 40;
constexpr uint64_t kByteMask = (uint64_t{1} << kByteBits) - 1;
constexpr uint64_t kNotedBit = uint64_t{1} << kByteBits;
constexpr int kMinuteShift = kByteBits + 1;

struct Ledger {
    uint64_t seed = 0;
    std::atomic<uint64_t> service{0};
    std::atomic<uint64_t> addresses[kAddressBudgets] = {};
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "budgets shared between processes need lock-free words");

// The ledger in memory that forked children share; in memory of this
// process alone when no such mapping can be had.
Ledger* MakeLedger() {
    void* shared = mmap(nullptr, sizeof(Ledger), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    Ledger* ledger = shared == MAP_FAILED ? new Ledger : new (shared) Ledger;
    // The library loads in this; a system without a source of random bits
    // seeds by the clock.
    try {
        ledger->seed = std::random_device{}();
    } catch (const std::exception&) {
        ledger->seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    return ledger;
}

Ledger& TheLedger() {
    // Made as the library loads, before the process forks any child.
    static Ledger* const ledger = MakeLedger();
    return *ledger;
}
[[maybe_unused]] Ledger& g_ledgerAtLoad = TheLedger();

// The budget of this thread's client, or null when it has none, and the
// client's address.
thread_local std::atomic<uint64_t>* tl_clientBudget = nullptr;
thread_local std::string tl_clientAddress;

// The minute now, counted from 1 (0 marks a budget never used). The
// monotonic clock is the system's, the same in every process.
uint64_t MinuteNow() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch());
    return (static_cast<uint64_t>(seconds.count()) / 60 + 1) & (~uint64_t{0} >> kMinuteShift);
}

// Takes up to bytes of what budget still allows this minute; shortfallNew
// is set when it gives fewer and that was not yet noted.
size_t Take(std::atomic<uint64_t>& budget, size_t limit, size_t bytes, bool& shortfallNew) {
    const uint64_t minute = MinuteNow();
    uint64_t old = budget.load(std::memory_order_relaxed);
    for (;;) {
        const bool current = (old >> kMinuteShift) == minute;
        const uint64_t used = current ? old & kByteMask : 0;
        const bool noted = current && (old & kNotedBit);
        const size_t taken = std::min<uint64_t>(bytes, limit - std::min<uint64_t>(limit, used));
        const bool short_ = taken < bytes;
        const uint64_t next = minute << kMinuteShift | (noted || short_ ? kNotedBit : 0) | (used + taken);
        if (next == old || budget.compare_exchange_weak(old, next, std::memory_order_relaxed)) {
            shortfallNew = short_ && !noted;
            return taken;
        }
    }
}

// Takes up to bytes from the client's budget and the service's; notes in
// out the first shortfall of each in a minute.
size_t TakeFromClientBudgets(FILE* out, size_t bytes) {
    if (!tl_clientBudget) return bytes;
    bool clientShort = false;
    bool serviceShort = false;
    bytes = Take(*tl_clientBudget, kLoggedPrintBytesPerAddress, bytes, clientShort);
    bytes = Take(TheLedger().service, kLoggedPrintBytesPerService, bytes, serviceShort);
    if (clientShort)
        std::fprintf(out, "\nprint: the programs of a client address printed more than %zu bytes in a minute; "
                          "the rest is left out of the log\n", kLoggedPrintBytesPerAddress);
    if (serviceShort)
        std::fprintf(out, "\nprint: the programs of the service's clients printed more than %zu bytes in a minute; "
                          "the rest is left out of the log\n", kLoggedPrintBytesPerService);
    return bytes;
}

void Write(FILE* out, const char* text, size_t length) { std::fwrite(text, 1, TakeFromClientBudgets(out, length), out); }

}  // namespace

void SetLuaPrintClient(std::string_view address) {
    tl_clientAddress = address;
    if (address.empty()) {
        tl_clientBudget = nullptr;
        return;
    }
    Ledger& ledger = TheLedger();
    const uint64_t hash = std::hash<std::string_view>{}(address) ^ ledger.seed;
    tl_clientBudget = &ledger.addresses[(hash * 0x9E3779B97F4A7C15ull) >> 32 & (kAddressBudgets - 1)];
}

const std::string& LuaPrintClient() { return tl_clientAddress; }

void RenewLuaPrintBudgets() {
    Ledger& ledger = TheLedger();
    ledger.service = 0;
    for (std::atomic<uint64_t>& budget : ledger.addresses) budget = 0;
}

void WriteWithinPrintBudget(lua_State* L, FILE* out, const char* text, size_t length) {
    bool firstShortfall = false;
    Write(out, text, TakeLuaPrintBytes(L, length, firstShortfall));
    if (!firstShortfall) return;
    char note[160];
    const int noteLength =
        std::snprintf(note, sizeof note, "\nprint: the program printed more than %zu bytes; the rest is left out of the log\n",
                      kLoggedPrintBytesPerRun);
    // The note is the client's print as well: runs that each pass their own
    // bound cannot fill the log with notes.
    Write(out, note, static_cast<size_t>(std::max(noteLength, 0)));
}

int PrintWithinBudget(lua_State* L) {
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i) {
        size_t length = 0;
        const char* text = luaL_tolstring(L, i, &length);
        if (i > 1) WriteWithinPrintBudget(L, stdout, "\t", 1);
        WriteWithinPrintBudget(L, stdout, text, length);
        lua_pop(L, 1);
    }
    WriteWithinPrintBudget(L, stdout, "\n", 1);
    std::fflush(stdout);
    return 0;
}

}  // namespace qz
