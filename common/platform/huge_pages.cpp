#include "common/platform/huge_pages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
    const size_t whole = size / kHugePageBytes * kHugePageBytes;
    // One call maps them all: a fault per page cost several times as much
    // (a start's data files at 500M, 128 huge pages: about 10 ms against 2
    // on a virtual machine). Systems without the call take the faults.
    if (whole == 0 || madvise(const_cast<unsigned char*>(data), whole, MADV_POPULATE_READ) == 0) return whole;
    for (size_t at = 0; at < whole; at += kHugePageBytes)
        static_cast<void>(*static_cast<const volatile unsigned char*>(data + at));
    return whole;
}

std::vector<int64_t> FileBytesMappedByHugePages(const std::vector<MemoryRange>& ranges, const char* smaps) {
    std::vector<int64_t> bytes(ranges.size(), -1);
    std::FILE* file = std::fopen(smaps, "re");
    if (!file) return bytes;
    constexpr char kField[] = "FilePmdMapped:";
    // The range the mapping being read starts in; ranges.size() when none.
    size_t in = ranges.size();
    bool said = false;
    // Whole lines, since a mapping's line ends with a path of any length.
    char* line = nullptr;
    size_t capacity = 0;
    while (getline(&line, &capacity, file) > 0) {
        char* end = nullptr;
        const unsigned long long start = std::strtoull(line, &end, 16);
        if (end != line && *end == '-') {
            in = ranges.size();
            for (size_t i = 0; i < ranges.size(); ++i) {
                const auto first = reinterpret_cast<uintptr_t>(ranges[i].start);
                if (start >= first && start - first < ranges[i].bytes) in = i;
            }
            continue;
        }
        long long kb = 0;
        if (std::strncmp(line, kField, sizeof kField - 1) != 0 ||
            std::sscanf(line + sizeof kField - 1, "%lld", &kb) != 1)
            continue;
        if (!said) std::fill(bytes.begin(), bytes.end(), 0);
        said = true;
        if (in < ranges.size()) bytes[in] += static_cast<int64_t>(kb) * 1024;
    }
    std::free(line);
    std::fclose(file);
    return bytes;
}

}  // namespace qz
