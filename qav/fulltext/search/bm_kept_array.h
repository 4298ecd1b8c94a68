// The allocator of the arrays a ranked page of every document fills for each
// query: its documents with their scores and the result slot's records, a
// few hundred kilobytes for a frequent word. On a virtual machine each fresh
// 4 KB page costs a fault several times dearer than on bare metal, and a
// process that starts for one query meets only fresh pages: from
// kBMKeptArrayFromBytes on, an array lies on huge pages (one fault for 2 MB),
// and a freed one is kept by its thread as it was written (the mappings of
// zeroed_array) for the next array of its rounded size, so that the queries
// of a serving process find their pages in place, as they found them on the
// heap before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "common/platform/huge_pages.h"
#include "qav/search/atom/zeroed_array.h"

namespace qav {

// Below this, an array takes fewer faults than a huge page costs.
constexpr size_t kBMKeptArrayFromBytes = size_t{64} << 10;

template <typename T>
struct BMKeptArrayAllocator {
    using value_type = T;

    BMKeptArrayAllocator() = default;
    template <typename U>
    BMKeptArrayAllocator(const BMKeptArrayAllocator<U>&) {}  // NOLINT(google-explicit-constructor)

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        if (!Mapped(n)) return std::allocator<T>().allocate(n);
        const size_t bytes = qz::HugePageRounded(n * sizeof(T));
        void* memory = TakeKeptMapping(bytes, true, nullptr);
        if (!memory) memory = qz::MapHugePages(bytes);
        if (!memory) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, size_t n) {
        if (Mapped(n)) {
            KeepOrUnmap(memory, qz::HugePageRounded(n * sizeof(T)), n * sizeof(T));
        } else {
            std::allocator<T>().deallocate(memory, n);
        }
    }

    template <typename U>
    bool operator==(const BMKeptArrayAllocator<U>&) const { return true; }
    template <typename U>
    bool operator!=(const BMKeptArrayAllocator<U>&) const { return false; }

private:
    static bool Mapped(size_t n) { return n * sizeof(T) >= kBMKeptArrayFromBytes; }
};

template <typename T>
using BMKeptArray = std::vector<T, BMKeptArrayAllocator<T>>;

}  // namespace qav
