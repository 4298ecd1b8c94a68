/*
 * Keeps, per thread, spare hit-list vectors and one sentence set and hit table between queries, so
 * that their capacity is reused. TakeHitList pops the last kept list and subtracts its capacity
 * bytes. GiveBackHitLists keeps cleared lists while the total stays within kKeptHitListBytes, and
 * always empties the caller's vector. TakeJoinTables swaps the kept tables into empty ones.
 * KeepJoinTables swaps them back, or releases them past kKeptJoinTableBytes. After the keep's
 * destructor runs, every call bypasses it.
 */
#include "qav/search/merge/kept_join_areas.h"

#include <utility>

namespace qav {

namespace {

// Set once the thread's keep is destroyed: areas given back after it (by
// an object destroyed later at the thread's or the process's end) are freed.
thread_local bool tl_keepGone = false;

struct KeptJoinAreas {
    std::vector<std::vector<CRetInfo>> lists;
    size_t listBytes = 0;
    SentenceSet marks;
    SentenceHits hits;

    ~KeptJoinAreas() { tl_keepGone = true; }
};

KeptJoinAreas& ThreadKeep() {
    thread_local KeptJoinAreas keep;
    return keep;
}

// Counts capacity, not size, so a cleared list still weighs what it can hold.
size_t ListBytes(const std::vector<CRetInfo>& list) { return list.capacity() * sizeof(CRetInfo); }

}  // namespace

std::vector<CRetInfo> TakeHitList() {
    if (tl_keepGone) return {};
    KeptJoinAreas& keep = ThreadKeep();
    if (keep.lists.empty()) return {};
    std::vector<CRetInfo> list = std::move(keep.lists.back());
    keep.lists.pop_back();
    keep.listBytes -= ListBytes(list);
    return list;
}

void GiveBackHitLists(std::vector<std::vector<CRetInfo>>& lists) {
    if (!tl_keepGone) {
        KeptJoinAreas& keep = ThreadKeep();
        for (std::vector<CRetInfo>& list : lists) {
            const size_t bytes = ListBytes(list);
            // A list that would pass the bound is skipped whole, and lists.clear() below frees it:
            // with 60 MiB kept, an 8 MiB list is dropped.
            if (bytes == 0 || keep.listBytes + bytes > kKeptHitListBytes) continue;
            list.clear();
            keep.listBytes += bytes;
            keep.lists.push_back(std::move(list));
        }
    }
    lists.clear();
}

void TakeJoinTables(SentenceSet& marks, SentenceHits& hits) {
    // Tables that already hold memory are left as they are.
    if (tl_keepGone || marks.Bytes() > 0 || hits.Bytes() > 0) return;
    KeptJoinAreas& keep = ThreadKeep();
    std::swap(marks, keep.marks);
    std::swap(hits, keep.hits);
}

void KeepJoinTables(SentenceSet& marks, SentenceHits& hits) {
    hits.Clear();
    if (tl_keepGone || marks.Bytes() + hits.Bytes() > kKeptJoinTableBytes) {
        marks.Release();
        hits.Release();
        return;
    }
    KeptJoinAreas& keep = ThreadKeep();
    // The old kept pair is released first, so the caller receives empty tables and the keep holds
    // one pair at most.
    keep.marks.Release();
    keep.hits.Release();
    std::swap(marks, keep.marks);
    std::swap(hits, keep.hits);
}

}  // namespace qav
