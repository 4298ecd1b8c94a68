// The job queues of the HTTP service: the polling thread queues query jobs,
// the workers take them, run them and hand them back finished.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace qav {

// One queued query.
struct QueryJob {
    uint64_t connectionId = 0;  // the request that asked (see the service)
    std::string clientAddress;  // the network address of its client, as bytes
    std::string query;          // UTF-8
    std::string result;         // UTF-8 answer, filled by a worker
    // Raised when the job's answer is no longer wanted; the query's deadline
    // checks read it. Shared, so that it outlives a worker that dies with
    // the job.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

constexpr int kHttpWorkers = 8;
// A query request is refused while this many jobs wait.
constexpr int kMaxWaitingJobs = 64;
// While the share per address is on, a query request is also refused while
// this many jobs of its client's address wait, so that one address always
// leaves a place in the queue per worker to the others.
constexpr int kMaxWaitingJobsPerAddress = kMaxWaitingJobs - kHttpWorkers;

// Jobs waiting for a worker, and their count (changed under g_work_mutex,
// read without it for the limit).
extern std::deque<std::unique_ptr<QueryJob>> g_work_queue;
extern std::mutex g_work_mutex;
extern std::atomic<int32_t> g_work_queue_size;
// Finished jobs, drained by the polling thread.
extern std::deque<std::unique_ptr<QueryJob>> g_resp_queue;
extern std::mutex g_resp_mutex;
// Workers running (counted from the moment one is started).
extern std::atomic<int32_t> g_live_workers;
// Set once when the service stops.
extern std::atomic<bool> g_shutdown;

// The share of one client address: at most this many of its jobs run at
// once, configured (the "RunningJobsPerAddress" of "SizeInfo"): 0 takes no
// share at all (nor the waiting limit per address), a value below 0 the
// default of every worker but one.
int AddressShare(int configured);

// Empties both queues and clears the counters and the stop flag, for a new
// run of the service whose addresses each run at most share jobs at once (0:
// no share).
void ResetJobQueues(int share);
// Empties both queues at the end of a run; the stop flag stays.
void DropJobs();
// Appends the job. False, queuing nothing, while kMaxWaitingJobs wait, or
// (with a share) kMaxWaitingJobsPerAddress of its address.
bool QueueJob(std::unique_ptr<QueryJob> job);
// The next job for a free worker: of the addresses under their share, the
// one with the fewest jobs running gives its oldest job (without a share,
// the oldest job). Null while none may run, and once the service stops: the
// jobs still waiting are dropped.
std::unique_ptr<QueryJob> TakeJob();
// The oldest job of an address with nothing running, for a worker started
// beside the pool (http_worker.h). Null while there is none, without a share,
// and once the service stops.
std::unique_ptr<QueryJob> TakeJobOfAddressRunningNothing();
// Hands a finished job back to the polling thread.
void FinishJob(std::unique_ptr<QueryJob> job);
// A job taken that will never be finished: it stops counting as running.
void AbandonJob(const QueryJob& job);

// Everything finished so far, in order; the queue is left empty.
std::deque<std::unique_ptr<QueryJob>> TakeFinishedJobs();
// A descriptor that polls readable while finished jobs wait to be taken or
// a descriptor watched beside them is readable, so that the polling thread
// wakes as soon as an answer is ready.
int FinishedJobsSignal();
// Watches fd beside the finished jobs (level-triggered), or stops watching
// it; a descriptor closed stops being watched too.
void WatchBesideFinishedJobs(int fd, bool watch);
// Sets the stop flag and cancels the jobs being run.
void StopJobQueues();
// The client of job connectionId has gone: the job leaves the queue, or is
// cancelled when a worker runs it. Nothing happens to a finished job.
void CancelJob(uint64_t connectionId);
// The jobs that workers have taken and not yet handed back.
int RunningJobs();

}  // namespace qav
