// Worker threads of the HTTP service: each takes query jobs and has them run
// by a worker process of its own (worker_process.h), whose answer it hands
// back. A query that runs past its time limit and a grace, or whose client
// has gone, has its process killed; a process that crashed or was killed is
// replaced; its client gets the time-limit or the caught-signal error.
#pragma once

#include <string>
#include <thread>

#include "qav/service/http/worker_process.h"

namespace qav {

class WorkerSpawner;

// The function the worker processes run queries with: RunQAV, or another
// for tests (null restores RunQAV). Set it only while no service runs.
void SetHttpQueryRunner(HttpQueryRunner runner);
// The function set by SetHttpQueryRunner (null for RunQAV).
HttpQueryRunner CurrentHttpQueryRunner();

// Counts the worker in g_live_workers and starts it; its processes come
// from spawner, which must outlive it.
std::thread StartQueryWorker(WorkerSpawner& spawner);

// Error answer of a query ended by signal sig.
std::string CaughtSignalError(int sig);

}  // namespace qav
