#include "qav/service/http/http_worker.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/text/utf8_check.h"
#include "qav/index/base/qav_log.h"
#include "qav/service/http/http_jobs.h"
#include "qav/service/http/worker_frames.h"
#include "qav/service/http/worker_spawner.h"
#include "qav/service/lua/query_bounds.h"
#include "qav/service/query/json_string.h"
#include "qav/service/query/query_runner.h"

namespace qav {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxErrorBytes = 1023;
// A query stops at its time limit wherever Lua's hook or the engine's
// deadline checks reach it; one still running this long past the limit is
// stuck where neither does, and its process is killed.
constexpr auto kStuckQueryGrace = std::chrono::seconds(1);
// Workers beside the pool, for addresses with nothing running (see the
// header): each address that holds one runs something, so as many again as
// the pool leave room for a client that asks once while several addresses
// keep the pool and some of these.
constexpr int kWorkersBesideThePool = kHttpWorkers;
// How long every worker of the pool must have run its query before a worker
// is started beside it: far longer than a query takes, short beside the 5 s
// a client asking once is answered within.
constexpr auto kPoolHeldAfter = std::chrono::seconds(1);

std::atomic<HttpQueryRunner> g_queryRunner{nullptr};

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        case SIGILL: return "SIGILL";
        default: return "UNKNOWN";
    }
}

std::string LimitedError(const std::string& text) { return text.substr(0, kMaxErrorBytes); }

std::string ErrorAnswer(const std::string& text) {
    std::string answer = "{\"error\":";
    AppendJsonString(answer, LimitedError(text));
    return answer + "}";
}

// The head of a query for the log, cut after a whole character: the routes
// take UTF-8 queries only.
std::string LoggedQuery(const std::string& query) { return query.substr(0, qz::Utf8PrefixLength(query, 100)); }

// Copies what a worker wrote to its output into the service's log. False
// once the worker's end of the pipe is closed.
bool ForwardOutput(int output) {
    char buffer[16384];
    for (;;) {
        const ssize_t got = read(output, buffer, sizeof buffer);
        if (got > 0) {
            QavLog("%.*s", static_cast<int>(got), buffer);
            if (static_cast<size_t>(got) < sizeof buffer) return true;
            continue;
        }
        return got < 0 && (errno == EINTR || errno == EAGAIN);
    }
}

bool Readable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, 0) > 0 && ready.revents != 0;
}

// The worker's output and answers, watched beside the finished jobs so that
// the polling thread wakes when it has something to say.
void Watch(const WorkerProcess& process, bool watch) {
    WatchBesideFinishedJobs(process.output(), watch);
    WatchBesideFinishedJobs(process.answers(), watch);
}

}  // namespace

void SetHttpQueryRunner(HttpQueryRunner runner) { g_queryRunner = runner; }

HttpQueryRunner CurrentHttpQueryRunner() { return g_queryRunner.load(); }

std::string CaughtSignalError(int sig) {
    return LimitedError(std::string("{\"error\":\"internal: caught signal ") + SignalName(sig) + "\"}");
}

WorkerPool::WorkerPool(WorkerSpawner& spawner)
    : spawner_(spawner), slots_(kHttpWorkers + kWorkersBesideThePool) {
    for (size_t i = kHttpWorkers; i-- > 0;) {
        Start(slots_[i]);
        free_.push_back(i);
    }
    templateWatched_ = spawner_.running();
    if (templateWatched_) WatchBesideFinishedJobs(spawner_.answers(), true);
}

WorkerPool::~WorkerPool() {
    if (templateWatched_) WatchBesideFinishedJobs(spawner_.answers(), false);
    for (Slot& slot : slots_) {
        if (slot.job) AbandonJob(*slot.job);
        slot.job.reset();
        if (slot.process) {
            Watch(*slot.process, false);
            --g_live_workers;
        }
        slot.process.reset();
    }
}

bool WorkerPool::BesideThePool(const Slot& slot) const { return &slot - slots_.data() >= kHttpWorkers; }

void WorkerPool::End(Slot& slot) {
    if (!slot.process) return;
    slot.process->Kill();
    if (Readable(slot.process->output())) ForwardOutput(slot.process->output());
    Watch(*slot.process, false);
    slot.process.reset();
    --g_live_workers;
}

void WorkerPool::Start(Slot& slot) {
    if (g_shutdown) return;
    slot.process = spawner_.Spawn();
    if (!slot.process) return;
    ++g_live_workers;
    Watch(*slot.process, true);
}

// A worker beside the pool serves one query only.
void WorkerPool::Replace(Slot& slot) {
    End(slot);
    if (!BesideThePool(slot)) Start(slot);
}

void WorkerPool::Finish(Slot& slot, std::string answer) {
    slot.starting = false;
    slot.job->result = std::move(answer);
    FinishJob(std::move(slot.job));
    if (BesideThePool(slot)) {
        End(slot);
    } else {
        free_.push_back(static_cast<size_t>(&slot - slots_.data()));
    }
}

void WorkerPool::Collect(Slot& slot, bool outputReady, bool answerReady) {
    WorkerProcess& process = *slot.process;
    if (outputReady && !ForwardOutput(process.output())) {
        // The worker's output ended: so has the worker, and its answer pipe
        // says so too.
        WatchBesideFinishedJobs(process.output(), false);
    }
    if (!answerReady) return;
    Frame frame;
    const bool read = ReadFrame(process.answers(), frame, kMaxAnswerBytes + kMaxErrorBytes);
    if (!slot.job) {
        // A free worker says something only as it ends.
        Replace(slot);
        return;
    }
    const std::string logged = LoggedQuery(slot.job->query);
    if (read && frame.kind == FrameKind::kAnswer) {
        Finish(slot, std::move(frame.text));
        return;
    }
    if (read && frame.kind == FrameKind::kException) {
        if (frame.text.empty()) {
            QavLog("[WorkerThread] unknown exception | query=%s\n", logged.c_str());
            Finish(slot, "{\"error\":\"internal error\"}");
        } else {
            QavLog("[WorkerThread] C++ exception: %s | query=%s\n", frame.text.c_str(), logged.c_str());
            Finish(slot, ErrorAnswer("internal: " + frame.text));
        }
        std::fflush(stdout);
        return;
    }
    std::string answer;
    const int limitMs = QavConfiguredTimeLimitMs();
    if (read && frame.kind == FrameKind::kSignal) {
        const int sig = std::atoi(frame.text.c_str());
        answer = CaughtSignalError(sig);
        QavLog("[WorkerThread] CAUGHT SIGNAL %s (%d); the worker process is replaced | query=%s\n", SignalName(sig),
               sig, logged.c_str());
    } else if (Clock::now() - slot.started >= std::chrono::milliseconds(limitMs)) {
        // The system ends a worker past its processor time.
        answer = TimeLimitAnswer(limitMs);
        QavLog("[WorkerThread] the worker process ended past the query's time limit; it is replaced | query=%s\n",
               logged.c_str());
    } else {
        answer = ErrorAnswer("internal: the worker process ended during the query");
        QavLog("[WorkerThread] the worker process ended during a query; it is replaced | query=%s\n",
               logged.c_str());
    }
    std::fflush(stdout);
    Replace(slot);
    Finish(slot, std::move(answer));
}

void WorkerPool::EndOverdue(Slot& slot) {
    if (!slot.job) return;
    const int limitMs = QavConfiguredTimeLimitMs();
    const auto ran = Clock::now() - slot.started;
    if (*slot.job->cancelled) {
        Replace(slot);
        Finish(slot, ErrorAnswer("cancelled: the client has gone"));
        return;
    }
    if (ran < std::chrono::milliseconds(limitMs) + kStuckQueryGrace) return;
    QavLog("[WorkerThread] WARNING: a query ran for %lld ms, past its limit of %d ms: its client gets the time-limit "
           "error and its worker process is killed and replaced | query=%s\n",
           static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(ran).count()), limitMs,
           LoggedQuery(slot.job->query).c_str());
    std::fflush(stdout);
    Replace(slot);
    Finish(slot, TimeLimitAnswer(limitMs));
}

namespace {

// The client's address goes with the query, so that what the query prints
// draws on its address's budget in the worker.
bool SendQuery(const WorkerProcess& process, const QueryJob& job) {
    return WriteFrame(process.queries(), FrameKind::kQuery, QueryFrameText(job.clientAddress, job.query));
}

}  // namespace

void WorkerPool::Dispatch() {
    DispatchToThePool();
    DispatchBesideThePool();
}

void WorkerPool::DispatchToThePool() {
    while (!free_.empty()) {
        Slot& slot = slots_[free_.back()];
        if (!slot.process) Replace(slot);
        if (!slot.process) return;
        std::unique_ptr<QueryJob> job = TakeJob();
        if (!job) return;
        free_.pop_back();
        slot.job = std::move(job);
        slot.started = Clock::now();
        if (!SendQuery(*slot.process, *slot.job)) {
            QavLog("[WorkerThread] a worker process was gone when a query came; it is replaced\n");
            Replace(slot);
            if (!slot.process) {
                Finish(slot, ErrorAnswer("internal: no worker process could be started"));
                continue;
            }
            if (!SendQuery(*slot.process, *slot.job)) {
                Replace(slot);
                Finish(slot, ErrorAnswer("internal: the worker process ended during the query"));
            }
        }
    }
}

bool WorkerPool::PoolHeld() const {
    const auto now = Clock::now();
    return std::all_of(slots_.begin(), slots_.begin() + kHttpWorkers,
                       [now](const Slot& slot) { return slot.job && now - slot.started >= kPoolHeldAfter; });
}

void WorkerPool::DispatchBesideThePool() {
    if (!free_.empty() || !PoolHeld()) return;
    for (size_t i = kHttpWorkers; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        if (slot.job) continue;
        std::unique_ptr<QueryJob> job = TakeJobOfAddressRunningNothing();
        if (!job) return;
        slot.job = std::move(job);
        slot.started = Clock::now();
        slot.starting = !g_shutdown && spawner_.Ask();
        if (!slot.starting) {
            QavLog("[WorkerThread] no worker process could be started beside the busy ones\n");
            Finish(slot, ErrorAnswer("internal: no worker process could be started"));
        }
    }
}

// Hands each worker the template has made to the slot beside the pool that
// waits longest, and its query to the worker. One that no slot waits for
// (asked for by a Spawn that gave up waiting) is ended.
void WorkerPool::TakeStartedWorkers() {
    std::unique_ptr<WorkerProcess> worker;
    while (spawner_.TakeAnswer(worker)) {
        Slot* waiting = nullptr;
        for (size_t i = kHttpWorkers; i < slots_.size(); ++i)
            if (slots_[i].starting && (!waiting || slots_[i].started < waiting->started)) waiting = &slots_[i];
        if (!waiting) {
            worker.reset();
            continue;
        }
        Slot& slot = *waiting;
        slot.starting = false;
        slot.process = std::move(worker);
        if (slot.process) {
            ++g_live_workers;
            Watch(*slot.process, true);
        }
        if (!slot.process || !SendQuery(*slot.process, *slot.job)) {
            QavLog("[WorkerThread] no worker process could be started beside the busy ones\n");
            Finish(slot, ErrorAnswer("internal: no worker process could be started"));
        }
    }
    if (spawner_.running() || !templateWatched_) return;
    // The template has gone: nothing it was asked for will come.
    templateWatched_ = false;
    WatchBesideFinishedJobs(spawner_.answers(), false);
    for (size_t i = kHttpWorkers; i < slots_.size(); ++i)
        if (slots_[i].starting) Finish(slots_[i], ErrorAnswer("internal: no worker process could be started"));
}

void WorkerPool::Step(bool workersSpoke) {
    // One look at every worker's descriptors at once.
    pollfd ready[2 * (kHttpWorkers + kWorkersBesideThePool) + 1];
    size_t count = 0;
    for (const Slot& slot : slots_) {
        ready[count++] = {slot.process ? slot.process->output() : -1, POLLIN, 0};
        ready[count++] = {slot.process ? slot.process->answers() : -1, POLLIN, 0};
    }
    ready[count++] = {spawner_.running() ? spawner_.answers() : -1, POLLIN, 0};
    if (workersSpoke && poll(ready, count, 0) < 0) return;
    // A Spawn of the pool's may have found the template gone: its end, still
    // watched, would wake the loop at once for ever.
    if (ready[count - 1].revents != 0 || (templateWatched_ && !spawner_.running())) TakeStartedWorkers();
    for (size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        // A query whose worker is still being made may have lost its client.
        if (!slot.process && !slot.starting) continue;
        if (slot.process) Collect(slot, ready[2 * i].revents != 0, ready[2 * i + 1].revents != 0);
        EndOverdue(slot);
    }
    Dispatch();
}

}  // namespace qav
