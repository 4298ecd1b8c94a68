// An array of trivial entries that reads as zeros, in a fresh anonymous
// mapping whose pages the kernel zeroes when they are first touched. An
// array sized for every unit of an index but written at the few a start's
// queries use so costs the pages it touches; one value-initialised on the
// heap is written whole, a page fault every 4 KB. A large one lies on huge
// pages: a query's look-ups read and write it at scattered places, each first
// read of a 4 KB page a fault (at 500M a count query read 26 of them) and
// each first write another, where a huge page takes one fault to read and
// one to write, whose clearing of 2 MB costs about eight small faults.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "common/platform/huge_pages.h"

namespace qav {

template <typename T>
class UntouchedArray {
    static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_default_constructible_v<T>,
                  "entries are the mapping's zero bytes, never constructed nor destroyed");

public:
    UntouchedArray() = default;
    // count entries, all zero; throws std::bad_alloc when no memory can be had.
    explicit UntouchedArray(size_t count) {
        if (count == 0) return;
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        const size_t bytes = count * sizeof(T);
        void* data = bytes >= kOnHugePagesFrom
                         ? qz::MapHugePages(bytes)
                         : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (!data || data == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<T*>(data);
        bytes_ = bytes;
    }
    ~UntouchedArray() {
        if (!data_) return;
        if (bytes_ >= kOnHugePagesFrom) {
            qz::UnmapHugePages(data_, bytes_);
        } else {
            munmap(data_, bytes_);
        }
    }
    UntouchedArray(UntouchedArray&& other) noexcept : data_(other.data_), bytes_(other.bytes_) {
        other.data_ = nullptr;
        other.bytes_ = 0;
    }
    UntouchedArray& operator=(UntouchedArray&& other) noexcept {
        UntouchedArray gone(static_cast<UntouchedArray&&>(*this));
        data_ = other.data_;
        bytes_ = other.bytes_;
        other.data_ = nullptr;
        other.bytes_ = 0;
        return *this;
    }

    // Arrays of this many bytes or more go on huge pages.
    static constexpr size_t kOnHugePagesFrom = size_t{256} << 10;

    T& operator[](size_t i) const { return data_[i]; }

private:
    T* data_ = nullptr;
    size_t bytes_ = 0;
};

}  // namespace qav
