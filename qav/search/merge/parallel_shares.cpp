#include "qav/search/merge/parallel_shares.h"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "qav/search/merge/share_pool.h"

namespace qav {

namespace {

// Processors the process may run on: those of its affinity mask (a process
// started under taskset or in a limited container gets fewer than the
// machine has), else the machine's.
int UsableProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return CPU_COUNT(&allowed);
    return static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace

int PassShares() {
    static const int shares = std::clamp(UsableProcessors(), 1, 8);
    return shares;
}

int PassPieces() { return 4 * PassShares(); }

void PlaceCountsByShare(std::vector<std::vector<uint32_t>>& counts, size_t buckets, std::vector<uint32_t>& begin) {
    begin.assign(buckets + 1, 0);
    uint32_t placed = 0;
    for (size_t bucket = 0; bucket < buckets; ++bucket) {
        begin[bucket] = placed;
        for (std::vector<uint32_t>& share : counts) {
            const uint32_t count = share[bucket];
            share[bucket] = placed;
            placed += count;
        }
    }
    begin[buckets] = placed;
}

void RunShares(int shares, const std::function<void(int share)>& work) {
    if (shares <= 1) {
        if (shares == 1) work(0);
        return;
    }
    SharePool::Instance().Run(shares, work);
}

}  // namespace qav
