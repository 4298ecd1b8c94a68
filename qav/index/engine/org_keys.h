// The keys of a document table read where they lie: entry 0, then the rest
// as 8-byte numbers one after another, in a list being built or in the
// mapped table file (where entry 0 is not stored and the numbers need not be
// aligned). A start reads the keys of tens of thousands of documents in
// place rather than copying them onto fresh pages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/platform/byte_codec.h"

namespace qav {

class OrgKeys {
public:
    OrgKeys() = default;
    // The count keys at keys.
    OrgKeys(const uint64_t* keys, size_t count)
        : first_(count > 0 ? keys[0] : 0),
          rest_(count > 0 ? reinterpret_cast<const unsigned char*>(keys + 1) : nullptr),
          size_(count) {}
    // first, then count - 1 keys stored at rest.
    OrgKeys(uint64_t first, const unsigned char* rest, size_t count) : first_(first), rest_(rest), size_(count) {}

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Key i (< size()).
    uint64_t operator[](size_t i) const {
        return i == 0 ? first_ : qz::bytes::Load<uint64_t>(rest_ + sizeof(uint64_t) * (i - 1));
    }

    // In ascending keys lo..hi - 1: the first index whose key is not below
    // key, or above it; hi when there is none.
    size_t LowerBound(size_t lo, size_t hi, uint64_t key) const {
        return Bound(lo, hi, [&](size_t i) { return (*this)[i] < key; });
    }
    size_t UpperBound(size_t lo, size_t hi, uint64_t key) const {
        return Bound(lo, hi, [&](size_t i) { return (*this)[i] <= key; });
    }

private:
    // The first index in lo..hi - 1 where before turns false, before being
    // true up to some index and false from there on.
    template <typename Before>
    static size_t Bound(size_t lo, size_t hi, Before before) {
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (before(mid))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    uint64_t first_ = 0;
    const unsigned char* rest_ = nullptr;
    size_t size_ = 0;
};

}  // namespace qav
