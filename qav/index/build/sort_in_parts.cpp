#include "qav/index/build/sort_in_parts.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace qav {

namespace {

// Parts smaller than this are partitioned by the task that made them.
constexpr size_t kMinPartToHandOff = 16384;
// The final pass is cut into about this many segments, and none smaller than
// a part that is handed off.
constexpr size_t kFinishSegments = 16;

struct PartedSort {
    PartedSort(unsigned char* base_, size_t count_, PartSorter sorter_, SortPool& pool_, std::function<void()> sorted_)
        : base(base_), count(count_), sorter(std::move(sorter_)), pool(&pool_), sorted(std::move(sorted_)) {}

    unsigned char* base;
    size_t count;
    PartSorter sorter;
    SortPool* pool;
    std::function<void()> sorted;
    std::atomic<size_t> unpartitioned{1};  // parts submitted and not yet partitioned
    // Where handed-off parts start and end, in elements from base: the places
    // the final pass may be cut.
    std::mutex cuts_mutex;
    std::vector<size_t> cuts;
    std::atomic<size_t> unfinished{0};  // segments of the final pass not yet passed over
};

// Segments of the final pass: [bounds[s], bounds[s + 1]), cut at handed-off
// parts and of about the same size.
std::vector<size_t> FinishBounds(PartedSort& sort) {
    std::vector<size_t> cuts = std::move(sort.cuts);
    std::sort(cuts.begin(), cuts.end());
    const size_t target = std::max(sort.count / kFinishSegments, kMinPartToHandOff);
    std::vector<size_t> bounds{0};
    for (const size_t cut : cuts)
        if (cut >= bounds.back() + target && cut + target <= sort.count) bounds.push_back(cut);
    bounds.push_back(sort.count);
    return bounds;
}

void Finish(const std::shared_ptr<PartedSort>& sort) {
    const std::vector<size_t> bounds = FinishBounds(*sort);
    const size_t segments = bounds.size() - 1;
    sort->unfinished = segments;
    const size_t width = sort->sorter.width;
    for (size_t s = 0; s < segments; ++s) {
        auto pass = [sort, first = bounds[s], end = bounds[s + 1], width] {
            sort->sorter.finish(sort->base + first * width, end - first, first == 0);
            if (sort->unfinished.fetch_sub(1) == 1 && sort->sorted) sort->sorted();
        };
        // The last segment is passed over here, the others on the pool.
        if (s + 1 < segments)
            sort->pool->Submit(pass);
        else
            pass();
    }
}

void PartitionPart(const std::shared_ptr<PartedSort>& sort, void* part, size_t count) {
    sort->sorter.partition(part, count, kMinPartToHandOff, [&sort](void* next, size_t nextCount) {
        const size_t first =
            static_cast<size_t>(static_cast<unsigned char*>(next) - sort->base) / sort->sorter.width;
        {
            std::lock_guard<std::mutex> lock(sort->cuts_mutex);
            sort->cuts.push_back(first);
            sort->cuts.push_back(first + nextCount);
        }
        sort->unpartitioned.fetch_add(1);
        sort->pool->Submit([sort, next, nextCount] { PartitionPart(sort, next, nextCount); });
    });
    // The last part to be partitioned starts the final pass.
    if (sort->unpartitioned.fetch_sub(1) == 1) Finish(sort);
}

}  // namespace

PartSorter ComparatorPartSorter(size_t width, zq_compare_ex_fn compare, void* context) {
    return {width,
            [=](void* part, size_t count, size_t minHandOff, const qz::ZqHandOff& handOff) {
                qz::ZqPartitionEx(part, count, width, compare, context, minHandOff, handOff);
            },
            [=](void* segment, size_t count, bool arrayStart) {
                qz::ZqFinishSegmentEx(segment, count, width, compare, context, arrayStart);
            }};
}

void SortInParts(unsigned char* base, size_t count, PartSorter sorter, SortPool& pool, std::function<void()> sorted) {
    auto sort = std::make_shared<PartedSort>(base, count, std::move(sorter), pool, std::move(sorted));
    pool.Submit([sort] { PartitionPart(sort, sort->base, sort->count); });
}

}  // namespace qav
