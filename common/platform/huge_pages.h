// Memory for large arrays that a start fills at once and queries then read
// at random: mappings aligned to huge pages and advised to use them. Fresh
// memory is paid for page by page as it is first written, and on virtual
// machines each 4 KB page's fault is dear; a huge page is one fault for
// 2 MB, and far fewer page-table misses for the random reads after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace qz {

constexpr size_t kHugePageBytes = size_t{2} << 20;

// bytes rounded up to whole huge pages.
inline size_t HugePageRounded(size_t bytes) {
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

// An untouched mapping of HugePageRounded(bytes) bytes starting on a huge
// page boundary, advised to huge pages when `advise` (advice only: the
// system may refuse them); null when no memory can be had.
void* MapHugePages(size_t bytes, bool advise = true);
// Gives back a mapping of MapHugePages made for the same bytes.
void UnmapHugePages(void* memory, size_t bytes);

// Has the system map every whole huge page of [data, data + size), which
// starts on a huge page boundary, now, as reading them would; returns the
// bytes of those pages.
size_t TouchWholeHugePages(const unsigned char* data, size_t size);
// A range of this process's addresses.
struct MemoryRange {
    const void* start;
    size_t bytes;
};
// For each range, the bytes of files that the system maps by whole huge pages
// in it. The system's page scan walks the ranges' own page tables alone;
// where it has none, smaps is read as below. Every entry is -1 where the
// system does not say.
std::vector<int64_t> FileBytesMappedByHugePages(const std::vector<MemoryRange>& ranges);
// The file bytes mapped in a range, and those of them mapped by whole huge
// pages, from the system's page scan; both -1 where it has none.
struct FileMappedBytes {
    int64_t all = -1;
    int64_t huge = -1;
};
FileMappedBytes FileBytesMappedIn(const MemoryRange& range);
// The same for the mappings that start inside each range, all from one
// reading of smaps (the process's own by default): the system walks every
// page of every mapping of the process for each reading, which cost a start
// over its data files about a twentieth of its processor time.
std::vector<int64_t> FileBytesMappedByHugePagesInSmaps(const std::vector<MemoryRange>& ranges,
                                                       const char* smaps = "/proc/self/smaps");

// A standard allocator that places arrays of kFromBytes or more (a huge
// page by default) on huge page mappings and smaller ones where
// std::allocator would.
template <typename T, size_t kFromBytes = kHugePageBytes>
struct HugePageAllocator {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = HugePageAllocator<U, kFromBytes>;
    };

    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U, kFromBytes>&) {}  // NOLINT(google-explicit-constructor)

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        if (!Mapped(n)) return std::allocator<T>().allocate(n);
        void* memory = MapHugePages(n * sizeof(T));
        if (!memory) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, size_t n) {
        if (Mapped(n)) {
            UnmapHugePages(memory, n * sizeof(T));
        } else {
            std::allocator<T>().deallocate(memory, n);
        }
    }

    template <typename U>
    bool operator==(const HugePageAllocator<U, kFromBytes>&) const { return true; }
    template <typename U>
    bool operator!=(const HugePageAllocator<U, kFromBytes>&) const { return false; }

private:
    static bool Mapped(size_t n) { return n * sizeof(T) >= kFromBytes; }
};

// An array that a start writes whole at once, on a huge page from 64 KB on:
// one fault and the clearing of 2 MB cost a start about as much as eight or
// nine faults of fresh 4 KB pages on a virtual machine (190 against 22 us
// each), where 64 KB written whole take sixteen.
constexpr size_t kWrittenWholeHugeFromBytes = size_t{64} << 10;
template <typename T>
using WrittenWholeArray = std::vector<T, HugePageAllocator<T, kWrittenWholeHugeFromBytes>>;

}  // namespace qz
