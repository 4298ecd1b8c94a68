// Query worker processes of the HTTP service. A query program may run where
// no deadline check reaches it (one C call over a large input, a crash), and
// a thread cannot be stopped; a process can. The workers come from a template
// process forked before the service starts its listener or any thread of its
// own: the template holds the loaded engine and no network descriptor, and
// forks each worker on request, so that every worker starts from the engine
// as loaded (its pages shared with the service until written), whatever the
// service's threads were doing at that moment.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>

namespace qav {

// A worker process as the service holds it: killed when the handle goes.
class WorkerProcess {
public:
    WorkerProcess(pid_t pid, int pidfd, int queries, int answers, int output);
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The pipes the frames go over (worker_frames.h): queries to the
    // worker, answers from it. Pipes rather than a socket pair: a read
    // wakes no writer unless the pipe was full.
    int queries() const { return queries_; }
    int answers() const { return answers_; }
    // What the worker writes to its standard output and error (reads never
    // wait).
    int output() const { return output_; }
    // Ends the worker at once, wherever it is.
    void Kill() const;

private:
    pid_t pid_;
    int pidfd_;
    int queries_;
    int answers_;
    int output_;
};

// The template process and the workers it forks.
class WorkerSpawner {
public:
    // Forks the template; each worker it forks runs work(queries, answers),
    // the ends of its pipes, and ends. Call it before the caller's process
    // starts threads of its own.
    explicit WorkerSpawner(std::function<void(int queries, int answers)> work);
    // Ends the template; the workers end as their query pipes close.
    ~WorkerSpawner();
    WorkerSpawner(const WorkerSpawner&) = delete;
    WorkerSpawner& operator=(const WorkerSpawner&) = delete;

    // False when the template could not be forked, or has gone.
    bool running() const { return control_ >= 0 && !gone_; }
    // A new worker; null when none could be made. Any thread may ask.
    std::unique_ptr<WorkerProcess> Spawn();

    // A worker asked for without waiting while the template forks it: then
    // answers() polls readable and TakeAnswer hands it over. Workers are
    // alike: a Spawn meanwhile may take the one asked for here, which then
    // gets Spawn's. False when the template cannot be asked.
    bool Ask();
    // Polls readable while an answer waits (and once the template has gone).
    int answers() const { return control_; }
    // False while no answer waits; else true with the worker, null when the
    // template could not make one or has gone.
    bool TakeAnswer(std::unique_ptr<WorkerProcess>& worker);

private:
    bool Request();
    std::unique_ptr<WorkerProcess> Receive();

    std::mutex mutex_;
    int control_ = -1;
    bool gone_ = false;  // the template closed its end
    pid_t template_ = -1;
};

}  // namespace qav
