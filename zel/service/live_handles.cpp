/*
 * Holds the one atomic counter that every handle table draws its numbers from.
 */
#include "zel/service/live_handles.h"

#include <atomic>

namespace zel {

static_assert(sizeof(uintptr_t) >= 8, "a handle count of fewer bits could come round to a number given before");

uintptr_t NextHandleNumber() {
    static std::atomic<uintptr_t> last{0};
    return ++last;
}

}  // namespace zel
