// The process that makes the grammar server's sandbox workers. It is forked
// from the server once, when the server starts and before its threads do,
// and keeps nothing of the server's but its standard output and error and
// its line to the server. A worker it forks costs the server nothing (no
// copy of the server's page tables, no copy-on-write faults in the server
// after it) and starts with the engine as the server started it, whose
// pages it shares. As the workers' parent it reaps them, so that a worker's
// process id names no other process while the server may still ask for its
// end. Once the server's end of the line closes, it kills its workers and
// ends.
#pragma once

#include <sys/types.h>

#include <optional>

namespace zel {

class SandboxKeeper {
public:
    // What a worker runs on its end of the channel (its descriptor 3, the
    // only one it holds beside the standard ones); the worker ends when it
    // returns or throws.
    using WorkerMain = void (*)(int channel);

    struct Worker {
        pid_t pid = -1;
        int channel = -1;  // the server's end: non-blocking, closed on exec
    };

    explicit SandboxKeeper(WorkerMain workerMain);
    ~SandboxKeeper();
    SandboxKeeper(const SandboxKeeper&) = delete;
    SandboxKeeper& operator=(const SandboxKeeper&) = delete;

    // Whether the keeper is there to ask; once it has gone it never comes
    // back.
    bool Running() const { return control_ >= 0; }
    // A new worker, whose channel the caller closes; none when the keeper
    // could not make one.
    std::optional<Worker> NewWorker();
    // Kills the worker, if it has not ended already, and waits until it has
    // been reaped.
    void EndWorker(pid_t pid);

private:
    // Reads the keeper's reply to a command, with the descriptor it passed,
    // if any; false when the keeper has gone (it is then forgotten).
    bool Reply(pid_t& pid, int* passed);
    void Lost();

    pid_t keeper_ = -1;
    int control_ = -1;
};

}  // namespace zel
