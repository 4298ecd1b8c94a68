// The retrieval HTTP service: the caller's thread polls the network every
// 10 ms, answers the light routes, queues query jobs and hands them to eight
// worker processes forked from a template process made before the listener;
// the service ends on SIGINT or SIGTERM.

#include <cerrno>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "common/lua/lua_print_budget.h"
#include "common/net/listen_address.h"
#include "common/net/mhd_api.h"
#include "include/qavlib.h"
#include "qav/index/engine/qav_engine.h"
#include "qav/index/base/qav_log.h"
#include "qav/service/http/http_connections.h"
#include "qav/service/http/http_jobs.h"
#include "qav/service/http/http_worker.h"
#include "qav/service/http/worker_spawner.h"
#include "qav/search/merge/parallel_shares.h"
#include "qav/search/save_quota.h"
#include "qav/service/lua/query_bounds.h"
#include "qav/service/query/query_runner.h"
#include "qav/service/query/text_convert.h"
#include "qav/service/http_service.h"
#include "qav/service/qav_api.h"
#include "qav/service/engines.h"

namespace qav {

namespace {

constexpr unsigned kPollMs = 10;
constexpr unsigned kGoneClientCheckPasses = 10;
// Room a worker process's address space has above what it holds when it
// starts, besides twice a Lua state's cap: the engine's records and caches
// that its queries load.
constexpr size_t kWorkerAddressHeadroom = size_t{2} << 30;
constexpr int kServiceSignals[] = {SIGINT, SIGTERM, SIGPIPE};

volatile sig_atomic_t s_signo = 0;

void signal_handler(int sig) { s_signo = sig; }

// The dispositions the service changes, put back when it ends so that the
// host (or a later run of the service) finds them as they were.
class SavedSignalActions {
public:
    SavedSignalActions() {
        for (size_t i = 0; i < std::size(kServiceSignals); ++i) sigaction(kServiceSignals[i], nullptr, &saved_[i]);
    }
    ~SavedSignalActions() {
        for (size_t i = 0; i < std::size(kServiceSignals); ++i) sigaction(kServiceSignals[i], &saved_[i], nullptr);
    }
    SavedSignalActions(const SavedSignalActions&) = delete;
    SavedSignalActions& operator=(const SavedSignalActions&) = delete;

private:
    struct sigaction saved_[std::size(kServiceSignals)] {};
};

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = signal_handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    action.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &action, nullptr);
}

// The workers look at what the daemon's runs queued: each call that runs
// the daemon is followed by the pool's step or its dispatch.
void RunMainLoop(MHD_Daemon* daemon, WorkerPool& workers) {
    for (unsigned pass = 1; !s_signo; ++pass) {
        try {
            workers.Step(PollHttpDaemon(daemon, kPollMs));
            SendFinishedAnswers(daemon);
            if (pass % kGoneClientCheckPasses == 0) DropRequestsOfGoneClients(daemon);
            workers.Dispatch();
        } catch (const std::exception& e) {
            QavLog("[MainLoop] exception in poll/flush: %s\n", e.what());
            std::fflush(stdout);
        } catch (...) {
            QavLog("[MainLoop] unknown exception in poll/flush\n");
            std::fflush(stdout);
        }
    }
}

// What the system allows a worker process (worker_limits.h).
WorkerLimits ConfiguredWorkerLimits() {
    WorkerLimits limits;
    limits.queryTimeMs = QavConfiguredTimeLimitMs();
    limits.processors = PassShares();
    limits.addressSpaceHeadroom = 2 * QavLuaMemoryLimitBytes() + kWorkerAddressHeadroom;
    if (g_pCQAVEngine) limits.fileBytes = SaveLimitsOf(g_pCQAVEngine->m_config.m_SizeInfo).folder.bytes;
    return limits;
}

// Runs the service; 0 when the port cannot be listened on.
int Serve(const char* port) {
    SavedSignalActions savedActions;
    InstallStopHandlers();
    QavLog("Starting web server on port %s\n", port);
    // The address as written, a bare port standing for every interface.
    const std::string text = port;
    const std::string asked = text.find(':') == std::string::npos ? ":" + text : text;
    sockaddr_in address{};
    std::string reason;
    MHD_Daemon* daemon = nullptr;
    // Forked before the listener exists, so that no worker holds a network
    // descriptor of the service, and before the service has threads of its
    // own (the host may have some).
    const HttpQueryRunner runner = CurrentHttpQueryRunner();
    const WorkerLimits limits = ConfiguredWorkerLimits();
    WorkerSpawner spawner(
        [runner, limits](int queries, int answers) { RunQueryWorkerProcess(queries, answers, runner, limits); });
    if (!spawner.running()) {
        QavLog("Cannot start the query worker processes: %s\n", std::strerror(errno));
        return 0;
    }
    if (qz::ParseListenAddress(text, address, reason)) {
        daemon = StartHttpDaemon(address);
        if (!daemon) reason = qz::ListenFailure(address);
    }
    if (!daemon) {
        // The host decides what a service that did not start means: a
        // library never ends its host's process.
        QavLog("Cannot listen on %s%s%s. Use http://ADDR:PORT or :PORT\n", asked.c_str(), reason.empty() ? "" : ": ",
               reason.c_str());
        return 0;
    }
    sockaddr_in listening = address;
    qz::DaemonAddress(daemon, listening);
    QavLog("libmicrohttpd version : v%s\n", qz::Mhd()->get_version());
    QavLog("Listening on     : %s\n", qz::AddressText(listening).c_str());

    {
        WorkerPool workers(spawner);
        RunMainLoop(daemon, workers);
        StopJobQueues();
    }
    StopHttpDaemon(daemon);
    DropJobs();
    QavLog("Exiting on signal %d\n", static_cast<int>(s_signo));
    return 1;
}

}  // namespace

}  // namespace qav

QZ_EXPORT int QAV_Http(const char* port, const char* dataDir) {
    // An engine the exported life-cycle functions started is replaced here
    // and freed at the end, so their started flag must not outlive it.
    if (qav::g_bIsInit) qav::GlobalExit();
    qav::g_bIsInit = 0;
    qav::s_signo = 0;
    if (!qav::GlobalInit("config.txt", dataDir ? dataDir : "")) {
        qav::GlobalExit();
        return 0;
    }
    qav::ResetJobQueues(qav::AddressShare(qav::QavConfiguredJobsPerAddress()));
    qz::RenewLuaPrintBudgets();
    const int result = qav::Serve(port ? port : "");
    // Queries ran in the worker processes, which are gone: no thread of
    // this process is inside the engine.
    qav::GlobalExit();
    return result;
}

namespace qav {

bool QAV_Http2(const char* /*port*/, const char* /*dataDir*/) { return true; }

}  // namespace qav
