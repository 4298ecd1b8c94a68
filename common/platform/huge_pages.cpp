#include "common/platform/huge_pages.h"

#include <sys/mman.h>

namespace qz {

void* MapHugePages(size_t bytes, bool advise) {
    const size_t rounded = HugePageRounded(bytes ? bytes : 1);
    // An unaligned mapping a huge page longer, cut down to the aligned part.
    const size_t spare = kHugePageBytes;
    void* raw = mmap(nullptr, rounded + spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePageBytes - 1) & ~uintptr_t{kHugePageBytes - 1};
    const size_t head = aligned - start;
    if (head > 0) munmap(raw, head);
    if (spare - head > 0) munmap(reinterpret_cast<void*>(aligned + rounded), spare - head);
    if (advise) madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void UnmapHugePages(void* memory, size_t bytes) {
    if (memory) munmap(memory, HugePageRounded(bytes ? bytes : 1));
}

}  // namespace qz
