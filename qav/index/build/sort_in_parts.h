// Sorting one large array on the sorting threads, with the order a single
// zq_quicksort_ex would give: the large parts left by each partition step
// become tasks of their own, and so do segments of the final insertion pass.
#pragma once

#include <cstddef>
#include <functional>

#include "common/platform/zq_sort.h"
#include "qav/index/build/sort_pool.h"

namespace qav {

// The steps of one array's sort over elements of width bytes:
// partition(part, count, minHandOff, handOff) partitions a part as
// qz::ZqPartitionEx does, and finish(segment, count, arrayStart) passes over
// a segment as qz::ZqFinishSegmentEx does once every part is partitioned.
struct PartSorter {
    size_t width = 0;
    std::function<void(void* part, size_t count, size_t minHandOff, const qz::ZqHandOff& handOff)> partition;
    std::function<void(void* segment, size_t count, bool arrayStart)> finish;
};

// The steps of zq_quicksort_ex by compare over elements of width bytes.
PartSorter ComparatorPartSorter(size_t width, zq_compare_ex_fn compare, void* context);

// Submits the sort to the pool. Once the array is sorted, sorted() is called
// (when given) on the thread that finished it; the pool may also be waited
// for.
void SortInParts(unsigned char* base, size_t count, PartSorter sorter, SortPool& pool,
                 std::function<void()> sorted = {});

}  // namespace qav
