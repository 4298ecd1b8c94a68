#include "zel/service/analysis_thread.h"

namespace zel {

AnalysisThread::~AnalysisThread() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void AnalysisThread::Run(const std::function<void()>& job) {
    std::lock_guard<std::mutex> turn(turn_);
    std::unique_lock<std::mutex> hold(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Serve(); });
    job_ = &job;
    changed_.notify_all();
    changed_.wait(hold, [this] { return job_ == nullptr; });
}

void AnalysisThread::Serve() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        changed_.wait(hold, [this] { return job_ != nullptr || stopping_; });
        if (!job_) return;
        hold.unlock();
        (*job_)();
        hold.lock();
        job_ = nullptr;
        changed_.notify_all();
    }
}

AnalysisThread& ServerAnalysisThread() {
    // Never destroyed: a process forked from the server (to run posted
    // code) holds a copy whose thread does not exist there, which a
    // destructor run at its exit would wait for.
    static AnalysisThread& thread = *new AnalysisThread;
    return thread;
}

}  // namespace zel
