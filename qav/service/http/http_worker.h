// The workers of the HTTP service: kHttpWorkers worker processes
// (worker_process.h), driven by the polling thread. It hands each queued job
// to a free worker, takes its answer back when the worker's answer pipe
// polls readable (the pipes are watched beside the finished jobs), and kills
// the worker of a query that runs past its time limit and a grace, or whose
// client has gone. A worker that crashed or was killed is replaced; its
// client gets the caught-signal or the time-limit error.
//
// Queries stuck where no deadline reaches them hold their workers until they
// are killed (31 s with the default limit), and a few client addresses can
// keep every worker so: while each worker of the pool has run its query for
// a second or more, the oldest query of an address with nothing running gets
// a worker of its own beside the pool, forked for it and ended after it, at
// most kHttpWorkers such at once. A client that asks once is then answered
// within moments whatever the others run. The polling thread asks for such
// a worker and goes on serving while the template forks it: waiting for it
// would hold every other client's answer for as long as the template took
// to be scheduled on a machine whose processors the stuck queries hold.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "qav/service/http/worker_process.h"

namespace qav {

class WorkerSpawner;
class WorkerProcess;
struct QueryJob;

// The function the worker processes run queries with: RunQAV, or another
// for tests (null restores RunQAV). Set it only while no service runs.
void SetHttpQueryRunner(HttpQueryRunner runner);
// The function set by SetHttpQueryRunner (null for RunQAV).
HttpQueryRunner CurrentHttpQueryRunner();

// Error answer of a query ended by signal sig.
std::string CaughtSignalError(int sig);

class WorkerPool {
public:
    // Starts kHttpWorkers workers from spawner, which must outlive the pool;
    // g_live_workers counts them.
    explicit WorkerPool(WorkerSpawner& spawner);
    // Kills every worker, wherever its query is.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Takes the answers ready, ends the queries past their time or whose
    // clients have gone, replaces the workers that ended and hands queued
    // jobs to the free workers. Called by the polling thread after each poll;
    // workersSpoke is false when that poll saw no worker's pipe readable,
    // which spares a look at every pipe on passes woken by the network.
    void Step(bool workersSpoke);
    // Hands queued jobs to the free workers, the one freed last first, and
    // beside the pool when it is held: called after each run of the daemon,
    // which may have queued some.
    void Dispatch();

private:
    struct Slot {
        std::unique_ptr<WorkerProcess> process;
        std::unique_ptr<QueryJob> job;  // the job its worker runs; null while it is free
        std::chrono::steady_clock::time_point started;
        bool starting = false;  // beside the pool: its worker is asked for and not yet handed over
    };

    void Collect(Slot& slot, bool outputReady, bool answerReady);
    void EndOverdue(Slot& slot);
    void Finish(Slot& slot, std::string answer);
    void Replace(Slot& slot);
    void Start(Slot& slot);
    void End(Slot& slot);
    bool BesideThePool(const Slot& slot) const;
    bool PoolHeld() const;
    void DispatchToThePool();
    void DispatchBesideThePool();
    void TakeStartedWorkers();

    WorkerSpawner& spawner_;
    std::vector<Slot> slots_;   // the pool's, then those beside it
    std::vector<size_t> free_;  // free slots of the pool, the one freed last at the back
    bool templateWatched_ = false;  // the template's answers wake the loop
};

}  // namespace qav
