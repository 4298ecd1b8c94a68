// Where the grammar server runs the code its clients post ("/runlua", the
// examples of "/runexample"): a sandbox worker process, reused from request
// to request, made by a keeper forked from the server when it starts
// (sandbox_keeper.h). A request costs an exchange over the worker's channel,
// not a process; a worker that passes its deadline is killed and replaced,
// so that no C call, finalizer or error handler that Lua's own bounds do
// not reach keeps running, and one that ends or breaks before it answers is
// replaced too.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "zel/service/child_process.h"
#include "zel/service/sandbox_channel.h"
#include "zel/service/sandbox_keeper.h"

namespace zel {

class SandboxPool {
public:
    // Forks the keeper now: before the server's threads start, so that it
    // copies none of their work.
    explicit SandboxPool(SandboxKeeper::WorkerMain workerMain = ServeSandboxWorker);
    ~SandboxPool();
    SandboxPool(const SandboxPool&) = delete;
    SandboxPool& operator=(const SandboxPool&) = delete;

    // Runs the request on the worker and waits for its answer until the
    // deadline: kEnded with the answer; kKilled when the deadline passed
    // (the worker is killed and replaced); kFailed when the worker ended or
    // broke its channel first (it is replaced); kNotStarted when no worker
    // could be had. One request at a time; others wait for it.
    ChildEnd Run(const SandboxRequest& request, std::chrono::steady_clock::time_point deadline,
                 std::string& answer);

private:
    static void ServeSandboxWorker(int channel);
    // A worker ready, made when there is none (and the keeper forked again
    // should it have gone); false when none could be made.
    bool Ready();
    void EndWorker();

    std::mutex mutex_;
    SandboxKeeper::WorkerMain workerMain_;
    std::unique_ptr<SandboxKeeper> keeper_;
    std::optional<SandboxKeeper::Worker> worker_;
};

}  // namespace zel
