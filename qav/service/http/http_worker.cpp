#include "qav/service/http/http_worker.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>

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
// How often a worker thread looks whether its query's client has gone or
// its time is up while the query runs.
constexpr int kWatchMs = 20;
// A query stops at its time limit wherever Lua's hook or the engine's
// deadline checks reach it; one still running this long past the limit is
// stuck where neither does, and its process is killed.
constexpr auto kStuckQueryGrace = std::chrono::seconds(1);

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

// Counts the worker out of g_live_workers however its thread ends.
struct LiveWorker {
    LiveWorker() = default;
    LiveWorker(const LiveWorker&) = delete;
    LiveWorker& operator=(const LiveWorker&) = delete;
    ~LiveWorker() { --g_live_workers; }
};

// Copies what the worker wrote to its output into the service's log.
// False once the worker's end of the pipe is closed.
bool ForwardOutput(int output) {
    char buffer[16384];
    for (;;) {
        const ssize_t got = read(output, buffer, sizeof buffer);
        if (got > 0) {
            QavLog("%.*s", static_cast<int>(got), buffer);
            if (static_cast<size_t>(got) < sizeof buffer) return true;
            continue;
        }
        return got < 0 && errno == EINTR;
    }
}

// Everything the worker wrote before the moment of the call.
void DrainOutput(int output) {
    pollfd ready{output, POLLIN, 0};
    while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) && ForwardOutput(output)) {
    }
}

// How a query's run in a worker process ended.
enum class RunEnd {
    kAnswered,   // the frame holds the worker's answer or exception
    kOverdue,    // past its limit and the grace: killed
    kCancelled,  // its client has gone or the service stops: killed
    kCrashed,    // a crash signal ended it (the frame holds its number)
    kLost,       // the process ended without a word
};

class ProcessWorker {
public:
    // Starts its process at once, so that the first query does not wait
    // for it.
    explicit ProcessWorker(WorkerSpawner& spawner) : spawner_(spawner), process_(spawner.Spawn()) {}

    // Runs the job's query on this thread's worker process into answer.
    void Run(const QueryJob& job, std::string& answer);

private:
    RunEnd Exchange(const QueryJob& job, Clock::time_point limit, Frame& frame);
    void Replace();

    WorkerSpawner& spawner_;
    std::unique_ptr<WorkerProcess> process_;
};

RunEnd ProcessWorker::Exchange(const QueryJob& job, Clock::time_point limit, Frame& frame) {
    if (!WriteFrame(process_->channel(), FrameKind::kQuery, job.query)) return RunEnd::kLost;
    pollfd watched[] = {{process_->channel(), POLLIN, 0}, {process_->output(), POLLIN, 0}};
    for (;;) {
        const int ready = poll(watched, watched[1].fd >= 0 ? 2 : 1, kWatchMs);
        const bool wroteOutput = ready > 0 && watched[1].fd >= 0 && watched[1].revents != 0;
        if (wroteOutput && !ForwardOutput(watched[1].fd)) watched[1].fd = -1;
        if (ready > 0 && watched[0].revents != 0) {
            // The worker writes all it logs before its answer: what it wrote
            // showed in this same wait.
            if (wroteOutput && watched[1].fd >= 0) DrainOutput(watched[1].fd);
            if (!ReadFrame(process_->channel(), frame, kMaxAnswerBytes + kMaxErrorBytes)) return RunEnd::kLost;
            return frame.kind == FrameKind::kSignal ? RunEnd::kCrashed : RunEnd::kAnswered;
        }
        if (*job.cancelled || g_shutdown) return RunEnd::kCancelled;
        if (Clock::now() >= limit) return RunEnd::kOverdue;
    }
}

void ProcessWorker::Replace() {
    if (process_) DrainOutput(process_->output());
    process_.reset();
    if (!g_shutdown) process_ = spawner_.Spawn();
}

void ProcessWorker::Run(const QueryJob& job, std::string& answer) {
    if (!process_) Replace();
    if (!process_) {
        answer = ErrorAnswer("internal: no worker process could be started");
        return;
    }
    const int limitMs = QavConfiguredTimeLimitMs();
    const auto started = Clock::now();
    Frame frame;
    const RunEnd end = Exchange(job, started + std::chrono::milliseconds(limitMs) + kStuckQueryGrace, frame);
    const std::string logged = LoggedQuery(job.query);
    switch (end) {
        case RunEnd::kAnswered:
            if (frame.kind == FrameKind::kAnswer) {
                answer = std::move(frame.text);
                return;
            }
            if (frame.text.empty()) {
                answer = "{\"error\":\"internal error\"}";
                QavLog("[WorkerThread] unknown exception | query=%s\n", logged.c_str());
            } else {
                answer = ErrorAnswer("internal: " + frame.text);
                QavLog("[WorkerThread] C++ exception: %s | query=%s\n", frame.text.c_str(), logged.c_str());
            }
            return;
        case RunEnd::kCrashed: {
            const int sig = std::atoi(frame.text.c_str());
            answer = CaughtSignalError(sig);
            QavLog("[WorkerThread] CAUGHT SIGNAL %s (%d); the worker process is replaced | query=%s\n",
                   SignalName(sig), sig, logged.c_str());
            break;
        }
        case RunEnd::kOverdue: {
            answer = TimeLimitAnswer(limitMs);
            const long long ranMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
            QavLog("[WorkerThread] WARNING: a query ran for %lld ms, past its limit of %d ms: its client gets the "
                   "time-limit error and its worker process is killed and replaced | query=%s\n",
                   ranMs, limitMs, logged.c_str());
            break;
        }
        case RunEnd::kCancelled:
            answer = ErrorAnswer("cancelled: the client has gone");
            break;
        case RunEnd::kLost:
            // The system ends a process past its processor time.
            if (Clock::now() - started >= std::chrono::milliseconds(limitMs)) {
                answer = TimeLimitAnswer(limitMs);
            } else {
                answer = ErrorAnswer("internal: the worker process ended during the query");
            }
            QavLog("[WorkerThread] the worker process ended during a query; it is replaced | query=%s\n",
                   logged.c_str());
            break;
    }
    std::fflush(stdout);
    process_->Kill();
    Replace();
}

// A job in a worker's hands: abandoned when the worker's thread ends before
// handing it back, so that it no longer counts against its address's share.
class JobInHand {
public:
    explicit JobInHand(std::unique_ptr<QueryJob> job) : job_(std::move(job)) {}
    ~JobInHand() {
        if (job_) AbandonJob(*job_);
    }
    JobInHand(const JobInHand&) = delete;
    JobInHand& operator=(const JobInHand&) = delete;

    QueryJob& job() { return *job_; }
    void Finish() { FinishJob(std::move(job_)); }

private:
    std::unique_ptr<QueryJob> job_;
};

// Takes and runs jobs until the service stops.
void ServeJobs(WorkerSpawner& spawner) {
    ProcessWorker worker(spawner);
    while (std::unique_ptr<QueryJob> taken = TakeJob()) {
        JobInHand hand(std::move(taken));
        worker.Run(hand.job(), hand.job().result);
        hand.Finish();
        if (g_shutdown) return;
    }
}

void QueryWorkerThread(WorkerSpawner& spawner) {
    const LiveWorker counted;
    try {
        if (!g_shutdown) ServeJobs(spawner);
    } catch (const std::exception& e) {
        QavLog("[WorkerThread] FATAL thread exception: %s \xe2\x80\x94 thread exiting\n", e.what());
        std::fflush(stdout);
    } catch (...) {
        QavLog("[WorkerThread] FATAL unknown thread exception \xe2\x80\x94 thread exiting\n");
        std::fflush(stdout);
    }
}

}  // namespace

void SetHttpQueryRunner(HttpQueryRunner runner) { g_queryRunner = runner; }

HttpQueryRunner CurrentHttpQueryRunner() { return g_queryRunner.load(); }

std::string CaughtSignalError(int sig) {
    return LimitedError(std::string("{\"error\":\"internal: caught signal ") + SignalName(sig) + "\"}");
}

std::thread StartQueryWorker(WorkerSpawner& spawner) {
    // Counted before it runs, so that the check for dead workers never takes
    // a starting one for dead.
    ++g_live_workers;
    try {
        return std::thread(QueryWorkerThread, std::ref(spawner));
    } catch (...) {
        --g_live_workers;
        throw;
    }
}

}  // namespace qav
