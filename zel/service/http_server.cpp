#include "zel/service/http_server.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "common/net/connection_watch.h"
#include "common/net/listen_address.h"
#include "common/net/mhd_api.h"
#include "common/net/request_head.h"
#include "zel/service/http_routes.h"
#include "zel/service/program_turns.h"
#include "zel/service/server_start.h"
#include "zel/service/start_state.h"

namespace zel {

// The connection watch and the turns of the clients' programs, with the
// thread that closes overdue connections and resumes programs whose turn has
// come while the one worker is busy.
struct HttpServerGuards {
    explicit HttpServerGuards(std::chrono::milliseconds requestDeadline)
        : watch(qz::kHttpMaxConnections, requestDeadline), sweeper([this] { Sweep(); }) {}
    ~HttpServerGuards() {
        {
            std::lock_guard<std::mutex> hold(mutex);
            stopping = true;
        }
        wake.notify_all();
        sweeper.join();
    }
    void Sweep() {
        std::unique_lock<std::mutex> hold(mutex);
        while (!wake.wait_for(hold, kSweepPeriod, [this] { return stopping; })) {
            watch.CloseOverdue();
            turns.ResumeDue(std::chrono::steady_clock::now());
        }
    }

    static constexpr std::chrono::milliseconds kSweepPeriod{50};
    qz::ConnectionWatch watch;
    ProgramTurns turns;
    // Set when the server stops: a resumed program is then not run.
    std::atomic<bool> closing{false};
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread sweeper;  // last: it starts once the rest is made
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

bool IsProgramRoute(const char* url) {
    return std::strcmp(url, "/runlua") == 0 || std::strcmp(url, "/runexample") == 0;
}

// Answers the route, holding the client's programs to their turns.
MHD_Result Answer(HttpServerGuards& guards, MHD_Connection* connection, const char* url, CWebInfo& request) {
    const bool program = IsProgramRoute(url);
    const std::string address = program ? qz::ClientAddress(connection) : "";
    const auto start = std::chrono::steady_clock::now();
    if (program && !guards.closing && !guards.turns.TakeTurn(connection, address, start)) {
        request.suspended = true;
        return MHD_YES;
    }
    const std::string& body = request.body;
    std::string answer;
    int status = MHD_HTTP_OK;
    // No exception may cross into the server library's C code.
    try {
        if (!AnswerRoute(url, body, answer, status)) {
            status = MHD_HTTP_NOT_FOUND;
            answer = "{\"error\":\"no such route\"}\n";
        }
    } catch (const std::exception& error) {
        std::printf("request %s failed: %s\n", url, error.what());
        status = MHD_HTTP_INTERNAL_SERVER_ERROR;
        answer = "{\"error\":\"internal error\"}\n";
    }
    if (program) guards.turns.Ran(address, start, std::chrono::steady_clock::now());
    // Example output is converted to UTF-8 and says so.
    const bool example = std::strcmp(url, "/runexample") == 0;
    return Reply(connection, static_cast<unsigned>(status), answer,
                 example ? "application/json; charset=UTF-8" : kJsonType);
}

MHD_Result HandleRequest(void* server, MHD_Connection* connection, const char* url, const char* method, const char*,
                         const char* data, size_t* size, void** state) {
    auto& guards = *static_cast<HttpServerGuards*>(server);
    auto* body = static_cast<CWebInfo*>(*state);
    if (!body) {
        *state = body = new CWebInfo;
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
    if (body->suspended) {  // back from waiting for its turn
        body->suspended = false;
        guards.turns.Resumed();
        if (guards.closing) return Reply(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "{\"error\":\"stopping\"}\n");
    }
    if (body->WebInfoInit(url, data, *size)) {
        *size = 0;
        return body->cutOff ? MHD_NO : MHD_YES;
    }
    guards.watch.RequestWhole(connection);
    if (body->tooLarge) return Reply(connection, MHD_HTTP_CONTENT_TOO_LARGE, "");
    return Answer(guards, connection, url, *body);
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
    // One polling thread answers every request in turn: one request at a
    // time. Idle clients are closed and limited as in the retrieval service.
    const qz::MhdApi* mhd = qz::Mhd();
    if (!mhd) return false;
    guards_ = std::make_unique<HttpServerGuards>(requestDeadline);
    HttpServerGuards* guards = guards_.get();
    daemon_ = mhd->start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, ntohs(address.sin_port), nullptr, nullptr,
                               HandleRequest, guards, MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_NOTIFY_COMPLETED,
                               RequestDone, guards, MHD_OPTION_NOTIFY_CONNECTION, &qz::ConnectionWatch::Notice,
                               &guards->watch, MHD_OPTION_CONNECTION_LIMIT,
                               qz::kHttpMaxConnections + qz::kHttpShedHeadroom, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
                               qz::kHttpMaxConnectionsPerAddress, MHD_OPTION_CONNECTION_TIMEOUT,
                               qz::kHttpIdleTimeoutSeconds, MHD_OPTION_END);
    if (!daemon_) guards_.reset();
    return daemon_ != nullptr;
}

void ZelHttpServer::Stop() {
    if (daemon_) {
        // The server library must not stop with a connection suspended: the
        // programs waiting for their turn are resumed and answered 503.
        guards_->closing = true;
        for (int pass = 0; pass < kStopPasses && guards_->turns.Suspended() > 0; ++pass) {
            guards_->turns.ResumeDue(std::chrono::steady_clock::now(), true);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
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
