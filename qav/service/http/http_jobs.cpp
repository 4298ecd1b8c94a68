#include "qav/service/http/http_jobs.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qav {

std::deque<std::unique_ptr<QueryJob>> g_work_queue;
std::mutex g_work_mutex;
std::atomic<int32_t> g_work_queue_size{0};
std::deque<std::unique_ptr<QueryJob>> g_resp_queue;
std::mutex g_resp_mutex;
std::atomic<int32_t> g_live_workers{0};
std::atomic<bool> g_shutdown{false};

namespace {

// Jobs taken by a worker and not yet handed back, by connection id (guarded
// by g_work_mutex). The job itself stays with its worker until the worker
// has taken it out of here.
struct RunningJob {
    uint64_t connectionId;
    std::shared_ptr<std::atomic<bool>> cancelled;
};
std::vector<RunningJob> g_running;

// Jobs of one client address, running and waiting; an address with neither
// has no entry (guarded by g_work_mutex).
struct AddressLoad {
    int running = 0;
    int waiting = 0;
};
std::unordered_map<std::string, AddressLoad> g_addresses;
// At most this many jobs of one address run at once; 0 for no share.
int g_share = 0;

AddressLoad& LoadOf(const std::string& address) { return g_addresses[address]; }

void ForgetEmptyAddress(const std::string& address) {
    const auto found = g_addresses.find(address);
    if (found != g_addresses.end() && found->second.running == 0 && found->second.waiting == 0)
        g_addresses.erase(found);
}

int RunningOf(const std::string& address) {
    const auto found = g_addresses.find(address);
    return found == g_addresses.end() ? 0 : found->second.running;
}

// The queued job of the address with the fewest jobs running, below
// runningBelow; the queue's end when none may run.
std::deque<std::unique_ptr<QueryJob>>::iterator NextJob(int runningBelow) {
    auto next = g_work_queue.end();
    int fewest = runningBelow;
    const std::string* previous = nullptr;  // neighbours of one address are judged once
    for (auto job = g_work_queue.begin(); job != g_work_queue.end() && fewest > 0; ++job) {
        const std::string& address = (*job)->clientAddress;
        if (previous && *previous == address) continue;
        previous = &address;
        const int running = RunningOf(address);
        if (running < fewest) {
            fewest = running;
            next = job;
        }
    }
    return next;
}

// The caller holds g_work_mutex.
void ForgetRunning(const QueryJob& job) {
    const auto found = std::find_if(g_running.begin(), g_running.end(),
                                    [&job](const RunningJob& running) { return running.cancelled == job.cancelled; });
    if (found == g_running.end()) return;
    g_running.erase(found);
    --LoadOf(job.clientAddress).running;
    ForgetEmptyAddress(job.clientAddress);
}


// Takes the job out of the queue; the caller holds g_work_mutex.
std::unique_ptr<QueryJob> Unqueue(std::deque<std::unique_ptr<QueryJob>>::iterator at) {
    std::unique_ptr<QueryJob> job = std::move(*at);
    g_work_queue.erase(at);
    --g_work_queue_size;
    --LoadOf(job->clientAddress).waiting;
    return job;
}

// The event counter behind FinishedJobsSignal: raised by FinishJob, reset
// by TakeFinishedJobs (both under g_resp_mutex); it is polled through an
// epoll set that also holds the descriptors watched beside it.
class FinishedSignal {
public:
    FinishedSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), set_(epoll_create1(EPOLL_CLOEXEC)) {
        if (set_ >= 0 && fd_ >= 0) Watch(fd_, true);
    }
    ~FinishedSignal() {
        if (fd_ >= 0) close(fd_);
        if (set_ >= 0) close(set_);
    }
    FinishedSignal(const FinishedSignal&) = delete;
    FinishedSignal& operator=(const FinishedSignal&) = delete;

    int fd() const { return set_ >= 0 ? set_ : fd_; }
    void Watch(int fd, bool watch) const {
        if (set_ < 0) return;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(set_, watch ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, fd, &event);
    }
    // The counter is written and read only when it changes: the polling
    // thread resets it on every pass, and most passes finish nothing.
    void Raise() {
        if (raised_) return;
        const uint64_t one = 1;
        raised_ = fd_ >= 0 && write(fd_, &one, sizeof one) == sizeof one;
    }
    void Reset() {
        if (!raised_) return;
        uint64_t count = 0;
        if (read(fd_, &count, sizeof count) < 0) return;  // nothing raised after all
        raised_ = false;
    }

private:
    int fd_;
    int set_;
    bool raised_ = false;
};

// Raised and reset under g_resp_mutex only.
FinishedSignal& Finished() {
    static FinishedSignal signal;
    return signal;
}

}  // namespace

int RunningJobs() {
    std::lock_guard<std::mutex> lock(g_work_mutex);
    return static_cast<int>(g_running.size());
}

int AddressShare(int configured) {
    if (configured < 0) return std::max(1, kHttpWorkers - 1);
    return configured;
}

void ResetJobQueues(int share) {
    {
        std::lock_guard<std::mutex> lock(g_work_mutex);
        g_work_queue.clear();
        g_work_queue_size = 0;
        g_shutdown = false;
        g_running.clear();
        g_addresses.clear();
        g_share = std::max(0, share);
    }
    std::lock_guard<std::mutex> lock(g_resp_mutex);
    g_resp_queue.clear();
    Finished().Reset();
}

void DropJobs() {
    {
        std::lock_guard<std::mutex> lock(g_work_mutex);
        for (const std::unique_ptr<QueryJob>& job : g_work_queue) {
            --LoadOf(job->clientAddress).waiting;
            ForgetEmptyAddress(job->clientAddress);
        }
        g_work_queue.clear();
        g_work_queue_size = 0;
    }
    std::lock_guard<std::mutex> lock(g_resp_mutex);
    g_resp_queue.clear();
    Finished().Reset();
}

bool QueueJob(std::unique_ptr<QueryJob> job) {
    std::lock_guard<std::mutex> lock(g_work_mutex);
    if (g_work_queue_size >= kMaxWaitingJobs) return false;
    AddressLoad& load = LoadOf(job->clientAddress);
    if (g_share > 0 && load.waiting >= kMaxWaitingJobsPerAddress) return false;
    ++load.waiting;
    g_work_queue.push_back(std::move(job));
    ++g_work_queue_size;
    return true;
}

namespace {

// Takes the job at next to run it; the caller holds g_work_mutex.
std::unique_ptr<QueryJob> StartJob(std::deque<std::unique_ptr<QueryJob>>::iterator next) {
    // Once the service stops, answers are no longer sent: a job still
    // waiting is left to be dropped.
    if (g_shutdown || next == g_work_queue.end()) return nullptr;
    std::unique_ptr<QueryJob> job = Unqueue(next);
    ++LoadOf(job->clientAddress).running;
    g_running.push_back({job->connectionId, job->cancelled});
    return job;
}

}  // namespace

std::unique_ptr<QueryJob> TakeJob() {
    std::lock_guard<std::mutex> lock(g_work_mutex);
    return StartJob(g_share == 0 ? g_work_queue.begin() : NextJob(g_share));
}

std::unique_ptr<QueryJob> TakeJobOfAddressRunningNothing() {
    std::lock_guard<std::mutex> lock(g_work_mutex);
    return g_share == 0 ? nullptr : StartJob(NextJob(1));
}

void FinishJob(std::unique_ptr<QueryJob> job) {
    {
        std::lock_guard<std::mutex> lock(g_work_mutex);
        ForgetRunning(*job);
    }
    std::lock_guard<std::mutex> lock(g_resp_mutex);
    g_resp_queue.push_back(std::move(job));
    Finished().Raise();
}

void AbandonJob(const QueryJob& job) {
    std::lock_guard<std::mutex> lock(g_work_mutex);
    ForgetRunning(job);
}

std::deque<std::unique_ptr<QueryJob>> TakeFinishedJobs() {
    std::deque<std::unique_ptr<QueryJob>> finished;
    std::lock_guard<std::mutex> lock(g_resp_mutex);
    finished.swap(g_resp_queue);
    Finished().Reset();
    return finished;
}

int FinishedJobsSignal() { return Finished().fd(); }

void WatchBesideFinishedJobs(int fd, bool watch) { Finished().Watch(fd, watch); }

void StopJobQueues() {
    {
        std::lock_guard<std::mutex> lock(g_work_mutex);
        g_shutdown = true;
        for (RunningJob& job : g_running) *job.cancelled = true;
    }
}

void CancelJob(uint64_t connectionId) {
    std::lock_guard<std::mutex> lock(g_work_mutex);
    const auto queued = std::find_if(g_work_queue.begin(), g_work_queue.end(),
                                     [connectionId](const auto& job) { return job->connectionId == connectionId; });
    if (queued != g_work_queue.end()) {
        const std::unique_ptr<QueryJob> job = Unqueue(queued);
        ForgetEmptyAddress(job->clientAddress);
        return;
    }
    for (RunningJob& job : g_running)
        if (job.connectionId == connectionId) *job.cancelled = true;
}

}  // namespace qav
