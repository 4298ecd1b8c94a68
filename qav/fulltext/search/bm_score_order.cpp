#include "qav/fulltext/search/bm_score_order.h"

#include <algorithm>
#include <array>

namespace qav {

namespace {

constexpr int kDigitBits = 11;
constexpr int kPasses = 3;  // the 32 bits of the upper half
constexpr size_t kBuckets = size_t{1} << kDigitBits;
// Below this many keys, clearing and summing the buckets costs more than a
// comparison sort.
constexpr size_t kRadixFrom = 256;

template <int kPass>
size_t Digit(uint64_t key) {
    return static_cast<size_t>(key >> (32 + kDigitBits * kPass)) & (kBuckets - 1);
}

// One stable pass over a digit, from keys into sorted; false, with nothing
// moved, when every key has the same digit.
template <int kPass>
bool SortByDigit(std::array<uint32_t, kBuckets>& count, const BMKeptArray<uint64_t>& keys,
                 BMKeptArray<uint64_t>& sorted) {
    if (count[Digit<kPass>(keys[0])] == keys.size()) return false;
    uint32_t start = 0;
    for (uint32_t& bucket : count) {
        const uint32_t size = bucket;
        bucket = start;
        start += size;
    }
    for (const uint64_t key : keys) sorted[count[Digit<kPass>(key)]++] = key;
    return true;
}

// Its own frame: the buckets take 24 KB of stack, which a short page's sort,
// run in the frame below, would otherwise reach past on fresh pages, a fault
// each.
__attribute__((noinline)) void RadixSort(BMKeptArray<uint64_t>* keys) {
    std::array<std::array<uint32_t, kBuckets>, kPasses> counts{};
    for (const uint64_t key : *keys) {
        ++counts[0][Digit<0>(key)];
        ++counts[1][Digit<1>(key)];
        ++counts[2][Digit<2>(key)];
    }
    BMKeptArray<uint64_t> sorted(keys->size());
    if (SortByDigit<0>(counts[0], *keys, sorted)) keys->swap(sorted);
    if (SortByDigit<1>(counts[1], *keys, sorted)) keys->swap(sorted);
    if (SortByDigit<2>(counts[2], *keys, sorted)) keys->swap(sorted);
}

}  // namespace

void SortScoreKeys(BMKeptArray<uint64_t>* keys) {
    if (keys->size() < kRadixFrom) {
        std::sort(keys->begin(), keys->end());
        return;
    }
    RadixSort(keys);
}

}  // namespace qav
