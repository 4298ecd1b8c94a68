// An array of trivial entries that reads as zeros, in a fresh anonymous
// mapping whose pages the kernel zeroes when they are first touched. An
// array sized for every unit of an index but written at the few a start's
// queries use so costs the pages it touches; one value-initialised on the
// heap is written whole, a page fault every 4 KB.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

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
        void* data = mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<T*>(data);
        bytes_ = count * sizeof(T);
    }
    ~UntouchedArray() {
        if (data_) munmap(data_, bytes_);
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

    T& operator[](size_t i) const { return data_[i]; }

private:
    T* data_ = nullptr;
    size_t bytes_ = 0;
};

}  // namespace qav
