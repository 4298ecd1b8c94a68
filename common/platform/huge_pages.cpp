#include "common/platform/huge_pages.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstring>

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

size_t TouchWholeHugePages(const unsigned char* data, size_t size) {
    size_t whole = 0;
    for (; whole + kHugePageBytes <= size; whole += kHugePageBytes)
        static_cast<void>(*static_cast<const volatile unsigned char*>(data + whole));
    return whole;
}

int64_t FileBytesMappedByHugePages() {
    std::FILE* file = std::fopen("/proc/self/smaps_rollup", "re");
    if (!file) return -1;
    constexpr char kField[] = "FilePmdMapped:";
    int64_t bytes = -1;
    char line[256];
    while (bytes < 0 && std::fgets(line, sizeof line, file)) {
        long long kb = 0;
        if (std::strncmp(line, kField, sizeof kField - 1) == 0 &&
            std::sscanf(line + sizeof kField - 1, "%lld", &kb) == 1)
            bytes = static_cast<int64_t>(kb) * 1024;
    }
    std::fclose(file);
    return bytes;
}

}  // namespace qz
