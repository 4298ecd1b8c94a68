/*
 * Sorts keyed records through qz::sort_steps, either whole in place or as a part sorter with
 * separate partition and finish steps. Each step passes the record size through WithKeyedSize, so
 * the usual sizes run with a compile-time width. All comparisons go through KeyedRecordLess under
 * the given KeyedOrder.
 */
#include "qav/index/build/keyed_sort.h"

#include <type_traits>

#include "common/platform/zq_sort_steps.h"

namespace qav {

namespace {

template <size_t Bytes>
using FixedSize = std::integral_constant<size_t, Bytes>;

// Calls run(size) with the keyed record size as a compile-time constant
// where it is one of the usual ones: a context window of ten words, or no
// words carried, with 8- or 9-byte records.
template <typename Run>
void WithKeyedSize(size_t keyedBytes, Run&& run) {
    // Key plus ten 4-byte words; for example, ten words with 9-byte records give kSortKeyBytes +
    // 49 bytes.
    constexpr size_t kTenWords = kSortKeyBytes + 4 * 10;
    switch (keyedBytes) {
        case kTenWords + 8: run(FixedSize<kTenWords + 8>{}); return;
        case kTenWords + 9: run(FixedSize<kTenWords + 9>{}); return;
        case kSortKeyBytes + 8: run(FixedSize<kSortKeyBytes + 8>{}); return;
        case kSortKeyBytes + 9: run(FixedSize<kSortKeyBytes + 9>{}); return;
        // Any other size runs as a plain size_t, with the width known only at run time.
        default: run(keyedBytes);
    }
}

auto LessOf(const KeyedOrder& order) {
    return [&order](const char* a, const char* b) {
        return KeyedRecordLess(reinterpret_cast<const unsigned char*>(a), reinterpret_cast<const unsigned char*>(b),
                               order);
    };
}

}  // namespace

void SortKeyed(unsigned char* keyed, size_t count, size_t keyedBytes, const KeyedOrder& order) {
    WithKeyedSize(keyedBytes, [&](auto size) { qz::sort_steps::QuickSort(keyed, count, size, LessOf(order)); });
}

PartSorter KeyedPartSorter(size_t keyedBytes, const KeyedOrder& order) {
    // Only a pointer is kept: the order must outlive the returned sorter, whose steps read it on
    // every call.
    const KeyedOrder* kept = &order;
    auto partition = [keyedBytes, kept](void* part, size_t count, size_t minHandOff, const qz::ZqHandOff& handOff) {
        WithKeyedSize(keyedBytes, [&](auto size) {
            qz::sort_steps::PartitionHandingOff(part, count, size, LessOf(*kept), minHandOff, handOff);
        });
    };
    auto finish = [keyedBytes, kept](void* segment, size_t count, bool arrayStart) {
        WithKeyedSize(keyedBytes, [&](auto size) {
            qz::sort_steps::FinishSegment(segment, count, size, LessOf(*kept), arrayStart);
        });
    };
    return {keyedBytes, partition, finish};
}

}  // namespace qav
