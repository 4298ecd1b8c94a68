// The thread on which the grammar server runs its analyses ("/" and "/zel"),
// started at the first and kept for the next: a thread made and ended for
// every sentence cost as much as a short analysis, and took with it what a
// thread keeps for its next lattice (the small blocks of its last Lua state,
// its lent lists), so that every request began cold.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zel {

class AnalysisThread {
public:
    AnalysisThread() = default;
    AnalysisThread(const AnalysisThread&) = delete;
    AnalysisThread& operator=(const AnalysisThread&) = delete;
    ~AnalysisThread();

    // Runs job on the kept thread (started at the first call) and returns
    // when it has ended: callers run one at a time, in turn. job must not
    // throw. Throws std::system_error when the thread cannot be started.
    void Run(const std::function<void()>& job);

private:
    void Serve();

    std::mutex turn_;  // one caller at a time
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* job_ = nullptr;  // the job waiting or running
    bool stopping_ = false;
    std::thread thread_;
};

// The process's analysis thread of the grammar server.
AnalysisThread& ServerAnalysisThread();

}  // namespace zel
