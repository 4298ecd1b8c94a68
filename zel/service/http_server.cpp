#include "zel/service/http_server.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/lua/lua_print_budget.h"
#include "common/net/connection_watch.h"
#include "common/net/half_closed_client.h"
#include "common/net/listen_address.h"
#include "common/net/mhd_api.h"
#include "common/net/request_head.h"
#include "zel/service/http_routes.h"
#include "zel/service/child_process.h"
#include "zel/service/gone_client.h"
#include "zel/service/program_queue.h"
#include "zel/service/sandbox_pool.h"
#include "zel/service/server_start.h"
#include "zel/service/start_state.h"

namespace zel {

// The connection watch, the queue of programs and the one worker that runs
// them while the server library's thread answers everything else, and the
// thread that closes overdue connections and drops the programs whose
// clients have gone.
struct HttpServerGuards {
    explicit HttpServerGuards(std::chrono::milliseconds requestDeadline)
        : watch(qz::kHttpMaxConnections, requestDeadline), resumed(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~HttpServerGuards() {
        StopThreads();
        StopLoop();
        if (resumed >= 0) close(resumed);
    }
    void StartThreads(MHD_Daemon* served) {
        daemon = served;
        loop = std::thread([this] { Serve(); });
        worker = std::thread([this] { Work(); });
        sweeper = std::thread([this] { Sweep(); });
        // The loop, woken by the worker's answer, waits until the worker
        // sleeps instead of taking the processor from it at once: on a
        // shared processor each answer cost two switches more, and a short
        // sentence a tenth more processor time. The loop's share of the
        // processor stays as it was.
        sched_param none{};
        pthread_setschedparam(loop.native_handle(), SCHED_BATCH, &none);
    }
    // The server library's loop: it waits outside the fork gate and does its
    // work (the handlers of the requests included) inside it.
    void Serve() {
        const qz::MhdApi& mhd = *qz::Mhd();
        const MHD_DaemonInfo* info = mhd.get_daemon_info(daemon, MHD_DAEMON_INFO_EPOLL_FD);
        int waitMs = 0;
        while (!loopStopping) {
            pollfd ready[] = {{resumed, POLLIN, 0}, {info ? info->epoll_fd : -1, POLLIN, 0}};
            poll(ready, 2, waitMs);
            uint64_t count = 0;
            if (ready[0].revents & POLLIN) (void)!read(resumed, &count, sizeof count);
            const std::lock_guard<std::mutex> hold(ForkGate());
            waitMs = RunLibrary();
        }
    }
    // One round of the server library's work; the time its loop may then
    // wait. The caller holds the fork gate, which makes the round the only
    // one running.
    int RunLibrary() {
        const qz::MhdApi& mhd = *qz::Mhd();
        mhd.run(daemon);
        ResumeReadingClients();
        MHD_UNSIGNED_LONG_LONG timeout = 0;
        int waitMs = static_cast<int>(kSweepPeriod.count());
        if (mhd.get_timeout(daemon, &timeout) == MHD_YES && timeout < static_cast<unsigned>(waitMs))
            waitMs = static_cast<int>(timeout);
        // A held request is looked at again soon: its client's reading
        // shows in no event.
        if (!held.empty()) waitMs = std::min(waitMs, kHeldLookMs);
        return waitMs;
    }
    // The worker sends its answer itself, in a round of the library's work,
    // rather than wake the loop for it and wait for the loop's round: a
    // short sentence cost a tenth more processor time. The loop, which waits
    // with the time of its own last round, is woken only when this round
    // wants it back sooner.
    void SendAnswer(MHD_Connection* connection) {
        qz::AnswerBeforeReadingAnEndedStream(connection);
        qz::Mhd()->resume_connection(connection);
        int waitMs = 0;
        {
            const std::lock_guard<std::mutex> gate(ForkGate());
            waitMs = RunLibrary();
        }
        if (waitMs < static_cast<int>(kSweepPeriod.count())) WakeLoop();
    }
    // Holds a whole request while its client leaves earlier answers unread.
    void Hold(MHD_Connection* connection, CWebInfo& request) {
        request.held = true;
        ++suspended;
        qz::Mhd()->suspend_connection(connection);
        held.push_back(connection);
    }
    // Resumes the held requests whose clients have read their earlier
    // answers, and those to be closed (their clients left the answers
    // unread too long, or the server stops); their handler asks their turn
    // again.
    void ResumeReadingClients() {
        for (auto connection = held.begin(); connection != held.end();) {
            if (!stopping && watch.HeldTurn(*connection) == qz::ConnectionWatch::AnswerTurn::kHeld) {
                ++connection;
                continue;
            }
            Resume(*connection);
            connection = held.erase(connection);
        }
    }
    void StopLoop() {
        loopStopping = true;
        if (loop.joinable()) loop.join();
    }
    void StopThreads() {
        {
            std::lock_guard<std::mutex> hold(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (const WaitingProgram& program : queue.Close()) Resume(program.connection);
        if (worker.joinable()) worker.join();
        if (sweeper.joinable()) sweeper.join();
    }
    void Work() {
        while (!stopping) {
            std::optional<WaitingProgram> program = queue.Next(kSweepPeriod);
            if (!program) continue;
            CWebInfo& request = *program->request;
            const auto start = std::chrono::steady_clock::now();
            // A client that has gone would never read the answer: its
            // program is not run.
            request.clientGone = ClientHasGone(program->connection, request.look, kResetSettleMs);
            if (!request.clientGone) {
                // What the program prints draws on its client's budget of
                // the log (a sandbox worker is told whose it is).
                qz::SetLuaPrintClient(program->address);
                RunProgram(program->url, request, sandbox);
                qz::SetLuaPrintClient({});
            }
            queue.Ran(program->address, std::chrono::steady_clock::now() - start);
            SendAnswer(program->connection);
        }
    }
    void Sweep() {
        std::unique_lock<std::mutex> hold(mutex);
        while (!wake.wait_for(hold, kSweepPeriod, [this] { return stopping.load(); })) {
            const std::lock_guard<std::mutex> gate(ForkGate());
            watch.CloseOverdue();
            const auto gone = [](WaitingProgram& program) {
                return ClientHasGone(program.connection, program.request->look);
            };
            for (const WaitingProgram& program : queue.TakeGone(gone)) {
                program.request->clientGone = true;
                Resume(program.connection);
            }
        }
    }
    void Suspend(MHD_Connection* connection, CWebInfo& request, const std::string& url) {
        request.suspended = true;
        ++suspended;
        qz::Mhd()->suspend_connection(connection);
        queue.Add({connection, &request, qz::ClientAddress(connection), url});
    }
    // The request's handler is called again; a connection whose stream has
    // ended is answered before that end is read. The loop is woken for it
    // rather than left to its next round.
    void Resume(MHD_Connection* connection) {
        qz::AnswerBeforeReadingAnEndedStream(connection);
        qz::Mhd()->resume_connection(connection);
        WakeLoop();
    }
    void WakeLoop() {
        const uint64_t one = 1;
        (void)!write(resumed, &one, sizeof one);
    }
    static void RunProgram(const std::string& url, CWebInfo& request, SandboxPool& sandbox) {
        // No exception may cross into the server library's C code.
        try {
            if (!AnswerRoute(url, request.body, sandbox, request.answer, request.status)) {
                request.status = MHD_HTTP_NOT_FOUND;
                request.answer = "{\"error\":\"no such route\"}\n";
            }
        } catch (const std::exception& error) {
            std::printf("request %s failed: %s\n", url.c_str(), error.what());
            request.status = MHD_HTTP_INTERNAL_SERVER_ERROR;
            request.answer = "{\"error\":\"internal error\"}\n";
        }
        request.answered = true;
    }

    // Made first, so that its keeper is forked before anything else starts.
    SandboxPool sandbox;
    static constexpr std::chrono::milliseconds kSweepPeriod{50};
    static constexpr int kHeldLookMs = 10;
    // How long the worker waits for the reset of a client asked whether it
    // is still there (a loopback or nearby client's comes at once).
    static constexpr int kResetSettleMs = 20;
    qz::ConnectionWatch watch;
    ProgramQueue queue;
    // Connections suspended and not yet back in their handler.
    std::atomic<int> suspended{0};
    // Held requests' connections, kept by the rounds of the library's work,
    // which the fork gate lets run one at a time.
    std::vector<MHD_Connection*> held;
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> stopping{false};
    MHD_Daemon* daemon = nullptr;
    int resumed = -1;  // an event that wakes the loop when a connection is resumed
    std::atomic<bool> loopStopping{false};
    std::thread loop;
    std::thread worker;
    std::thread sweeper;
};

namespace {

constexpr char kJsonType[] = "application/json";
// Waits of 10 ms that a stop gives suspended programs to be answered.
constexpr int kStopPasses = 500;

MHD_Result Reply(MHD_Connection* connection, unsigned status, const std::string& body,
                 const char* type = kJsonType, const std::string& allow = "") {
    const qz::MhdApi& mhd = *qz::Mhd();  // loaded when the server started
    MHD_Response* response =
        mhd.create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    mhd.add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    if (!allow.empty()) mhd.add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow.c_str());
    const MHD_Result queued = mhd.queue_response(connection, status, response);
    mhd.destroy_response(response);
    return queued;
}

// The refusal of a request whose head already shows it cannot be served,
// sent before any of its body is read (and so before "100 Continue"); 0
// when the head is good. A body announced past the route's bound that is
// read on and dropped (qz::RefusesLongBodyAtHead) marks the request too
// large instead.
unsigned RefusalOfHead(MHD_Connection* connection, const char* url, CWebInfo& request) {
    const qz::ContentLengthHeaders lengths = qz::ReadContentLength(connection);
    if (lengths.count > 1) return MHD_HTTP_BAD_REQUEST;
    const size_t bound = MaxRequestBody(url ? url : "");
    if (lengths.value <= bound) return 0;
    if (qz::RefusesLongBodyAtHead(connection, lengths.value, qz::kHttpDiscardedBodyFactor * bound))
        return MHD_HTTP_CONTENT_TOO_LARGE;
    request.tooLarge = true;
    return 0;
}

// The type of an answer: example output is converted to UTF-8 and says so.
const char* AnswerType(const char* url) {
    return std::strcmp(url, "/runexample") == 0 ? "application/json; charset=UTF-8" : kJsonType;
}

// Answers a route that runs no program at once.
MHD_Result AnswerAtOnce(MHD_Connection* connection, const char* url, CWebInfo& request, SandboxPool& sandbox) {
    HttpServerGuards::RunProgram(url, request, sandbox);
    return Reply(connection, static_cast<unsigned>(request.status), request.answer, AnswerType(url));
}

MHD_Result HandleRequest(void* server, MHD_Connection* connection, const char* url, const char* method,
                         const char* version, const char* data, size_t* size, void** state) {
    auto& guards = *static_cast<HttpServerGuards*>(server);
    auto* body = static_cast<CWebInfo*>(*state);
    if (!body) {
        *state = body = new CWebInfo;
        body->look.http11 = version && std::strcmp(version, MHD_HTTP_VERSION_1_1) == 0;
        // A method the route does not take is refused before its body, with
        // the methods it takes, as the retrieval service refuses it.
        std::string allow;
        if (!RouteTakesMethod(url ? url : "", method ? method : "", allow)) {
            body->refused = true;
            return Reply(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "{\"error\":\"method not allowed\"}\n", kJsonType,
                         allow);
        }
        if (const unsigned refusal = RefusalOfHead(connection, url, *body)) {
            body->refused = true;
            return Reply(connection, refusal,
                         refusal == MHD_HTTP_BAD_REQUEST ? "{\"error\":\"more than one Content-Length\"}\n" : "");
        }
        return MHD_YES;
    }
    if (body->refused) {  // what follows a refused head is dropped
        *size = 0;
        return MHD_YES;
    }
    if (body->suspended) {  // back from the worker, or dropped
        body->suspended = false;
        --guards.suspended;
        if (body->clientGone) return MHD_NO;
        if (!body->answered) return Reply(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "{\"error\":\"stopping\"}\n");
        return Reply(connection, static_cast<unsigned>(body->status), body->answer, AnswerType(url));
    }
    if (body->held) {  // its client read its earlier answers, or the connection closes
        body->held = false;
        --guards.suspended;
    }
    if (body->WebInfoInit(url, data, *size)) {
        *size = 0;
        return body->cutOff ? MHD_NO : MHD_YES;
    }
    switch (guards.watch.RequestWhole(connection)) {
        case qz::ConnectionWatch::AnswerTurn::kNow: break;
        case qz::ConnectionWatch::AnswerTurn::kHeld:
            if (guards.stopping) return MHD_NO;
            guards.Hold(connection, *body);
            return MHD_YES;
        case qz::ConnectionWatch::AnswerTurn::kClosed: return MHD_NO;
    }
    if (body->tooLarge) return Reply(connection, MHD_HTTP_CONTENT_TOO_LARGE, "");
    // Programs wait for the worker; the light routes never wait behind them.
    if (!RouteRunsProgram(url)) return AnswerAtOnce(connection, url, *body, guards.sandbox);
    if (guards.stopping) return Reply(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "{\"error\":\"stopping\"}\n");
    guards.Suspend(connection, *body, url);
    return MHD_YES;
}

void RequestDone(void* server, MHD_Connection* connection, void** state, MHD_RequestTerminationCode) {
    static_cast<HttpServerGuards*>(server)->watch.RequestEnded(connection);
    delete static_cast<CWebInfo*>(*state);
    *state = nullptr;
}

}  // namespace

bool CWebInfo::WebInfoInit(const std::string& url, const char* data, size_t size) {
    if (size == 0) return false;
    const size_t bound = MaxRequestBody(url);
    if (!tooLarge && body.size() + size <= bound) {
        body.append(data, size);
        return true;
    }
    tooLarge = true;
    dropped += size;
    cutOff = dropped > qz::kHttpDiscardedBodyFactor * bound;
    return true;
}

ZelHttpServer::ZelHttpServer() = default;
ZelHttpServer::~ZelHttpServer() { Stop(); }

bool ZelHttpServer::Start(const sockaddr_in& address, std::chrono::milliseconds requestDeadline) {
    Stop();
    // A thread of the server's own runs the library's loop (see Serve), a
    // worker the programs, one at a time. Idle clients are closed and limited
    // as in the retrieval service.
    const qz::MhdApi* mhd = qz::Mhd();
    if (!mhd) return false;
    guards_ = std::make_unique<HttpServerGuards>(requestDeadline);
    qz::RenewLuaPrintBudgets();
    HttpServerGuards* guards = guards_.get();
    daemon_ = mhd->start_daemon(MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, ntohs(address.sin_port), nullptr, nullptr,
                               HandleRequest, guards, MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_NOTIFY_COMPLETED,
                               RequestDone, guards, MHD_OPTION_NOTIFY_CONNECTION, &qz::ConnectionWatch::Notice,
                               &guards->watch, MHD_OPTION_CONNECTION_LIMIT,
                               qz::kHttpMaxConnections + qz::kHttpShedHeadroom, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
                               qz::kHttpMaxConnectionsPerAddress, MHD_OPTION_CONNECTION_TIMEOUT,
                               qz::kHttpIdleTimeoutSeconds, MHD_OPTION_END);
    if (!daemon_) {
        guards_.reset();
        return false;
    }
    guards->StartThreads(daemon_);
    return true;
}

void ZelHttpServer::Stop() {
    if (daemon_) {
        // The server library must not stop with a connection suspended: the
        // program running is finished and answered, those waiting are
        // answered 503.
        guards_->StopThreads();
        for (int pass = 0; pass < kStopPasses && guards_->suspended > 0; ++pass)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        guards_->StopLoop();
        qz::Mhd()->stop_daemon(daemon_);
    }
    daemon_ = nullptr;
    guards_.reset();  // after the daemon, whose calls reach it
}

uint16_t ZelHttpServer::Port() const {
    sockaddr_in address{};
    return qz::DaemonAddress(daemon_, address) ? ntohs(address.sin_port) : 0;
}

std::string ZelHttpServer::Address() const {
    sockaddr_in address{};
    return qz::DaemonAddress(daemon_, address) ? qz::AddressText(address) : "";
}

bool JParser_Http(const char* port, const char* folder, const char* config) {
    const std::string listen = port ? port : "";
    sockaddr_in address{};
    std::string error;
    // A text that names no port is refused before anything starts.
    if (!qz::ParseListenAddress(listen, address, error)) {
        std::fprintf(stderr, "zel: cannot listen on %s: %s; use PORT, ADDR:PORT or http://ADDR:PORT\n",
                     listen.c_str(), error.c_str());
        return false;
    }
    if (folder && chdir(folder) != 0) std::printf("can not enter %s\n", folder);
    std::printf("ZEL Engine");
    ResetQueryClientSlots();
    // A server whose engine does not start still answers the routes that
    // need none.
    if (config && !InitServer(config)) std::printf("start Failed!");
    ZelHttpServer server;
    if (!server.Start(address)) {
        const std::string reason = qz::ListenFailure(address);
        std::printf("\n");
        std::fprintf(stderr, "zel: cannot listen on %s: %s\n", qz::AddressText(address).c_str(),
                     reason.empty() ? "the HTTP server did not start" : reason.c_str());
        return false;
    }
    // Names the example work folder: the port really listened on.
    g_szPort = std::to_string(server.Port());
    std::printf("listening port:%u on %s ...\n", server.Port(), server.Address().c_str());
    std::fflush(stdout);
    for (;;) pause();
}

}  // namespace zel
