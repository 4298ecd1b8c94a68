/*
 * Runs submitted tasks on worker threads that are started as needed, and on any caller inside
 * RunUntil. Submit queues a task and counts it as unfinished under the one mutex. Workers and
 * RunUntil take tasks from the same deque, and they lower unfinished_ only after the task has
 * returned, so Wait ends only once every task has ended. progress_ wakes the callers of RunUntil
 * when a task is queued or ends.
 */
#include "qav/index/build/sort_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace qav {

// With maxThreads 4 there are 3 workers, and the thread in RunUntil is the fourth. A value below 1
// gives no workers, so every task runs in RunUntil.
SortPool::SortPool(int maxThreads) : max_workers_(static_cast<size_t>(std::max(maxThreads, 1) - 1)) {}

SortPool::~SortPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void SortPool::Submit(std::function<void()> task) {
    bool wake_runner = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(task));
        ++unfinished_;
        // A new worker starts only while there are fewer workers than unfinished tasks.
        if (workers_.size() < max_workers_ && workers_.size() < unfinished_) {
            try {
                workers_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                max_workers_ = workers_.size();  // no more threads to be had: RunUntil runs the rest
            }
        }
        wake_runner = running_until_ > 0;
    }
    work_ready_.notify_one();
    if (wake_runner) progress_.notify_all();
}

void SortPool::Wait() {
    RunUntil([this] { return unfinished_ == 0; });
}

void SortPool::RunUntil(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++running_until_;
    while (!done()) {
        if (queue_.empty()) {
            progress_.wait(lock);
            continue;
        }
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        lock.lock();
        --unfinished_;
    }
    --running_until_;
}

void SortPool::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Returns only once stopping is set and the queue is empty, so tasks queued before
        // destruction still run.
        if (queue_.empty()) return;
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        lock.lock();
        --unfinished_;
        if (running_until_ > 0) progress_.notify_all();
    }
}

}  // namespace qav
