// Which groups of a pass are done, for work that takes the groups in group
// order as soon as each is: waiting for a group waits until its thread has
// said it is done, and sees all that thread did.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace qav {

class GroupsDone {
public:
    explicit GroupsDone(size_t groups) : done_(groups, false) {}

    void Done(size_t group) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_[group] = true;
        }
        changed_.notify_all();
    }
    void WaitFor(size_t group) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return done_[group]; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> done_;
};

}  // namespace qav
