// Spreading independent pieces of work over a few threads for one step.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace qz {

// Runs task(k) for every k in [0, count) on at most `threads` threads, the
// calling one among them (one when threads is below 1); a thread takes the
// next k as soon as it is free, so pieces of unequal size even out.
template <typename Task>
void ParallelFor(size_t count, int threads, Task&& task) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t k; (k = next.fetch_add(1)) < count;) task(k);
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < threads && static_cast<size_t>(t) < count; ++t) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
}

}  // namespace qz
