#include "zel/service/sandbox_pool.h"

#include <unistd.h>

#include "zel/service/sandbox_worker.h"

namespace zel {

void SandboxPool::ServeSandboxWorker(int channel) { ServeSandboxRequests(channel); }

SandboxPool::SandboxPool(SandboxKeeper::WorkerMain workerMain)
    : workerMain_(workerMain), keeper_(std::make_unique<SandboxKeeper>(workerMain)) {
    Ready();
}

SandboxPool::~SandboxPool() {
    // The worker ends as its channel does; the keeper reaps it.
    if (worker_) close(worker_->channel);
    worker_.reset();
    keeper_.reset();
}

bool SandboxPool::Ready() {
    if (worker_) return true;
    // A keeper that has gone (killed with the thread that started the
    // server) is forked again, at the price of a fork of the server then.
    if (!keeper_->Running()) keeper_ = std::make_unique<SandboxKeeper>(workerMain_);
    worker_ = keeper_->NewWorker();
    return worker_.has_value();
}

void SandboxPool::EndWorker() {
    if (!worker_) return;
    close(worker_->channel);
    keeper_->EndWorker(worker_->pid);
    worker_.reset();
}

ChildEnd SandboxPool::Run(const SandboxRequest& request, std::chrono::steady_clock::time_point deadline,
                          std::string& answer) {
    answer.clear();
    const std::lock_guard<std::mutex> hold(mutex_);
    const std::string frame = EncodeRequest(request);
    // A worker that ended since its last answer (stopped by its system, or
    // killed from outside) takes no request: the request goes to a new one.
    FrameEnd sent = FrameEnd::kEnded;
    for (int attempt = 0; attempt < 2 && sent == FrameEnd::kEnded; ++attempt) {
        if (!Ready()) return ChildEnd::kNotStarted;
        sent = SendFrame(worker_->channel, frame, deadline);
        if (sent != FrameEnd::kWhole) EndWorker();
    }
    FrameEnd got = sent;
    if (sent == FrameEnd::kWhole) got = ReceiveFrame(worker_->channel, answer, deadline);
    if (got == FrameEnd::kWhole) return ChildEnd::kEnded;
    answer.clear();
    EndWorker();
    // The next request finds its worker ready.
    Ready();
    return got == FrameEnd::kLate ? ChildEnd::kKilled : ChildEnd::kFailed;
}

}  // namespace zel
