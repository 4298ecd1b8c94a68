#include "common/platform/huge_pages.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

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

namespace {

// The system's page scan (/proc/self/pagemap, Linux 6.7 and later), as its
// interface defines it; older headers lack it.
struct PageRegion {
    uint64_t start;
    uint64_t end;
    uint64_t categories;
};
struct PageScanArgs {
    uint64_t size;
    uint64_t flags;
    uint64_t start;
    uint64_t end;
    uint64_t walkEnd;
    uint64_t regions;
    uint64_t regionCount;
    uint64_t maxPages;
    uint64_t categoryInverted;
    uint64_t categoryMask;
    uint64_t categoryAnyOfMask;
    uint64_t returnMask;
};
constexpr unsigned long kPageScan = _IOWR('f', 16, PageScanArgs);
constexpr uint64_t kPageIsFile = 1u << 2;
constexpr uint64_t kPageIsHuge = 1u << 6;

// The file bytes mapped in [start, start + bytes), all and by huge pages;
// false where the system cannot say. Pages of like kind come back as one
// region, so a few regions hold a range; a walk cut short by a full list
// goes on from where it stopped.
bool ScanFileBytes(int pagemap, const MemoryRange& range, FileMappedBytes& bytes) {
    constexpr uint64_t kPage = 4096;
    const auto start = reinterpret_cast<uintptr_t>(range.start);
    const uint64_t end = (start + range.bytes + kPage - 1) / kPage * kPage;
    PageRegion regions[16];
    bytes.all = bytes.huge = 0;
    for (uint64_t at = start; at < end;) {
        PageScanArgs args{};
        args.size = sizeof args;
        args.start = at;
        args.end = end;
        args.regions = reinterpret_cast<uintptr_t>(regions);
        args.regionCount = sizeof regions / sizeof regions[0];
        args.returnMask = kPageIsFile | kPageIsHuge;
        const int found = ioctl(pagemap, kPageScan, &args);
        if (found < 0 || args.walkEnd <= at) return false;
        for (int i = 0; i < found; ++i) {
            if ((regions[i].categories & kPageIsFile) == 0) continue;
            const auto length = static_cast<int64_t>(regions[i].end - regions[i].start);
            bytes.all += length;
            if (regions[i].categories & kPageIsHuge) bytes.huge += length;
        }
        at = args.walkEnd;
    }
    return true;
}

}  // namespace

std::vector<int64_t> FileBytesMappedByHugePages(const std::vector<MemoryRange>& ranges) {
    std::vector<int64_t> bytes(ranges.size(), -1);
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    bool scanned = pagemap >= 0;
    for (size_t i = 0; scanned && i < ranges.size(); ++i) {
        FileMappedBytes mapped;
        scanned = ScanFileBytes(pagemap, ranges[i], mapped);
        bytes[i] = mapped.huge;
    }
    if (pagemap >= 0) close(pagemap);
    return scanned ? bytes : FileBytesMappedByHugePagesInSmaps(ranges);
}

FileMappedBytes FileBytesMappedIn(const MemoryRange& range) {
    FileMappedBytes bytes;
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) return bytes;
    if (!ScanFileBytes(pagemap, range, bytes)) bytes = FileMappedBytes();
    close(pagemap);
    return bytes;
}

std::vector<int64_t> FileBytesMappedByHugePagesInSmaps(const std::vector<MemoryRange>& ranges, const char* smaps) {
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
