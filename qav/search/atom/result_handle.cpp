/*
 * Gives handles from one process-wide counter starting at 2^32; any number from there up to below
 * the counter was given.
 */
#include "qav/search/atom/result_handle.h"

#include <atomic>

namespace qav {

namespace {

constexpr uint64_t kFirstHandle = uint64_t{1} << 32;
std::atomic<uint64_t> g_nextHandle{kFirstHandle};

}  // namespace

uint64_t NewResultHandle() { return g_nextHandle.fetch_add(1, std::memory_order_relaxed); }

bool IsGivenResultHandle(uint64_t number) {
    return number >= kFirstHandle && number < g_nextHandle.load(std::memory_order_relaxed);
}

}  // namespace qav
