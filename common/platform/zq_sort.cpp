/*
 * Turns C comparators, which return an int like qsort's, into less-than lambdas that carry any
 * context into each call. It then forwards the public sort, partition and finish entry points to
 * the sort_steps templates, with the element size known only at run time.
 */
#include "common/platform/zq_sort.h"

#include "common/platform/zq_sort_steps.h"

namespace qz {

void ZqPartitionEx(void* base, size_t count, size_t size, zq_compare_ex_fn compare, void* context, size_t minHandOff,
                   const ZqHandOff& handOff) {
    // Only a negative result counts as less, so elements the comparator calls equal stop both
    // scans.
    sort_steps::PartitionHandingOff(
        base, count, size, [compare, context](const char* a, const char* b) { return compare(a, b, context) < 0; },
        minHandOff, handOff);
}

void ZqFinishEx(void* base, size_t count, size_t size, zq_compare_ex_fn compare, void* context) {
    // The whole array starts at base, so it takes the insertion pass's sentinel.
    ZqFinishSegmentEx(base, count, size, compare, context, true);
}

void ZqFinishSegmentEx(void* segment, size_t count, size_t size, zq_compare_ex_fn compare, void* context,
                       bool arrayStart) {
    sort_steps::FinishSegment(
        segment, count, size, [compare, context](const char* a, const char* b) { return compare(a, b, context) < 0; },
        arrayStart);
}

}  // namespace qz

void zq_quicksort(void* base, size_t count, size_t size, zq_compare_fn compare) {
    qz::sort_steps::QuickSort(base, count, size,
                              [compare](const char* a, const char* b) { return compare(a, b) < 0; });
}

void zq_quicksort_ex(void* base, size_t count, size_t size, zq_compare_ex_fn compare, void* context) {
    qz::sort_steps::QuickSort(base, count, size,
                              [compare, context](const char* a, const char* b) { return compare(a, b, context) < 0; });
}
