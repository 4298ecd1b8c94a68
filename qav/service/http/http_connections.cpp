#include "qav/service/http/http_connections.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/net/connection_watch.h"
#include "common/net/half_closed_client.h"
#include "common/net/http_limits.h"
#include "common/net/mhd_api.h"
#include "common/net/request_head.h"
#include "qav/index/base/qav_log.h"
#include "qav/service/http/http_jobs.h"
#include "qav/service/http/http_routes.h"

namespace qav {

namespace {

// Passes that shutting down gives resumed requests to be closed.
constexpr int kClosePasses = 100;
// Connections are limited as in every server of the project
// (common/net/http_limits.h); a request waiting for its answer does not
// time out.
// A body past the limit is read on, without keeping it, up to this many
// bytes so that its sender can still read the 413; past that the
// connection is closed.
constexpr size_t kMaxDiscardedBytes = qz::kHttpDiscardedBodyFactor * kMaxBodyBytes;

// One request on a connection, from its first bytes until it is completed.
struct Request {
    enum State {
        kReceiving,  // body arriving
        kHeld,       // whole, suspended while its client leaves earlier answers unread
        kWaiting,    // suspended until its job's answer is ready
        kAnswered,   // resumed with its reply
        kClosing,    // resumed to be closed without a reply
        kRefused,    // refused from its head; what follows is ignored
    };
    uint64_t id = 0;
    MHD_Connection* connection = nullptr;
    State state = kReceiving;
    std::string body;
    bool tooLong = false;  // past the limit: what comes is counted, not kept
    size_t discarded = 0;
    HttpReply reply;
    bool resumePending = false;  // resumed, not yet taken up by the daemon
    bool interimAllowed = false;  // HTTP/1.1: its client takes an interim answer before the reply
    bool endProbed = false;       // its client's stream ended and was sent the interim answer
};

// What a client of HTTP/1.1 must read past whether it asked for it or not.
constexpr char kInterimAnswer[] = "HTTP/1.1 100 Continue\r\n\r\n";

// Requests must be whole within their deadline; a full table sheds the
// connections partial longest.
qz::ConnectionWatch g_watch(qz::kHttpMaxConnections, std::chrono::seconds(qz::kHttpRequestDeadlineSeconds));

// Suspended requests by the id their job carries.
std::unordered_map<uint64_t, Request*> g_waiting;
// Requests held until their clients read their earlier answers.
std::unordered_map<MHD_Connection*, Request*> g_held;
uint64_t g_nextRequestId = 0;
int g_resumePending = 0;

void Resume(Request& request, Request::State state) {
    request.state = state;
    request.resumePending = true;
    ++g_resumePending;
    g_waiting.erase(request.id);
    g_held.erase(request.connection);
    qz::Mhd()->resume_connection(request.connection);
}

void ResumeTaken(Request& request) {
    if (!request.resumePending) return;
    request.resumePending = false;
    --g_resumePending;
}

MHD_Result Send(MHD_Connection* connection, const HttpReply& reply) {
    const qz::MhdApi& mhd = *qz::Mhd();
    MHD_Response* response = mhd.create_response_from_buffer(reply.body.size(), const_cast<char*>(reply.body.data()),
                                                             MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    if (reply.json) mhd.add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json");
    if (!reply.allow.empty()) mhd.add_response_header(response, MHD_HTTP_HEADER_ALLOW, reply.allow.c_str());
    const MHD_Result queued = mhd.queue_response(connection, reply.status, response);
    mhd.destroy_response(response);
    return queued;
}

// Routes a request whose body is complete.
MHD_Result Complete(MHD_Connection* connection, const char* url, Request& request) {
    const QueryVariable variable = [connection](const char* name) {
        return qz::Mhd()->lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, name);
    };
    switch (g_watch.RequestWhole(connection)) {
        case qz::ConnectionWatch::AnswerTurn::kNow: break;
        case qz::ConnectionWatch::AnswerTurn::kHeld:
            request.state = Request::kHeld;
            g_held[connection] = &request;
            qz::Mhd()->suspend_connection(connection);
            return MHD_YES;
        case qz::ConnectionWatch::AnswerTurn::kClosed: return MHD_NO;
    }
    if (request.tooLong) return Send(connection, BodyTooLargeReply());
    RouteOutcome outcome =
        RouteRequest(url ? url : "", request.body, variable, JobOrigin{request.id, qz::ClientAddress(connection)});
    if (outcome.kind == RouteOutcome::kReply) return Send(connection, outcome.reply);
    request.state = Request::kWaiting;
    g_waiting[request.id] = &request;
    qz::Mhd()->suspend_connection(connection);
    return MHD_YES;
}

// The refusal of a request whose head already shows it cannot be served;
// sent before any body is read. A body announced past the limit that is read
// on and dropped (qz::RefusesLongBodyAtHead) marks the request instead.
bool RefuseHead(MHD_Connection* connection, const char* url, const char* method, Request& request,
                HttpReply& refusal) {
    const qz::ContentLengthHeaders lengths = qz::ReadContentLength(connection);
    if (!RefuseRequestHead(url ? url : "", method ? method : "", lengths.count, lengths.value, refusal)) return false;
    if (refusal.status != 413 || qz::RefusesLongBodyAtHead(connection, lengths.value, kMaxDiscardedBytes))
        return true;
    request.tooLong = true;
    return false;
}

// Keeps a piece of the body, or counts it as discarded once the body is too
// long. False when so much was discarded that the connection is dropped.
bool TakeBody(Request& request, const char* data, size_t size) {
    if (!request.tooLong && request.body.size() + size <= kMaxBodyBytes) {
        request.body.append(data, size);
        return true;
    }
    request.tooLong = true;
    request.discarded += size;
    request.body.clear();
    request.body.shrink_to_fit();
    return request.discarded <= kMaxDiscardedBytes;
}

MHD_Result Handle(MHD_Connection* connection, const char* url, const char* method, const char* version,
                  const char* uploadData, size_t* uploadSize, void** context) {
    auto* request = static_cast<Request*>(*context);
    if (!request) {
        request = new (std::nothrow) Request;
        if (!request) return MHD_NO;
        request->id = ++g_nextRequestId;
        request->connection = connection;
        request->interimAllowed = version && std::strcmp(version, MHD_HTTP_VERSION_1_1) == 0;
        *context = request;
        HttpReply refusal;
        if (RefuseHead(connection, url, method, *request, refusal)) {
            request->state = Request::kRefused;
            return Send(connection, refusal);
        }
        return MHD_YES;
    }
    ResumeTaken(*request);
    if (request->state == Request::kAnswered) return Send(connection, request->reply);
    if (request->state == Request::kRefused) {
        *uploadSize = 0;
        return MHD_YES;
    }
    if (request->state == Request::kHeld) {
        // Released by ResumeReadingClients: its turn is asked again.
        request->state = Request::kReceiving;
        return Complete(connection, url, *request);
    }
    if (request->state != Request::kReceiving) return MHD_NO;
    if (*uploadSize > 0) {
        if (!TakeBody(*request, uploadData, *uploadSize)) return MHD_NO;
        *uploadSize = 0;
        return MHD_YES;
    }
    return Complete(connection, url, *request);
}

// Every call for a request comes here: its start, each piece of body, its
// end, and once more after it was resumed. No exception may reach the
// library; a request that fails here loses its connection.
MHD_Result mg_http_cb(void*, MHD_Connection* connection, const char* url, const char* method, const char* version,
                      const char* uploadData, size_t* uploadSize, void** context) {
    try {
        return Handle(connection, url, method, version, uploadData, uploadSize, context);
    } catch (const std::exception& e) {
        QavLog("[mg_http_cb] C++ exception: %s\n", e.what());
    } catch (...) {
        QavLog("[mg_http_cb] unknown exception\n");
    }
    std::fflush(stdout);
    return MHD_NO;
}

void RequestCompleted(void*, MHD_Connection* connection, void** context, MHD_RequestTerminationCode) {
    g_watch.RequestEnded(connection);
    auto* request = static_cast<Request*>(*context);
    if (!request) return;
    ResumeTaken(*request);
    g_waiting.erase(request->id);
    g_held.erase(connection);
    delete request;
    *context = nullptr;
}

// The library logs every connection it refuses; a flood of them must not
// flood the log, so a line that repeats the one before within a second is
// only counted.
void LibraryLog(void*, const char* format, va_list arguments) {
    static std::string last;
    static std::chrono::steady_clock::time_point lastTime;
    static int repeated = 0;
    char line[1024];
    std::vsnprintf(line, sizeof line, format, arguments);
    const auto now = std::chrono::steady_clock::now();
    if (line == last && now - lastTime < std::chrono::seconds(1)) {
        ++repeated;
        return;
    }
    if (repeated > 0) QavLog("(the line before came %d more times)\n", repeated);
    repeated = 0;
    last = line;
    lastTime = now;
    QavLog("%s", line);
}

// Whether the client of a waiting request has left: its connection broke,
// or it closed it. A client that closed and one that only shut down its
// writing side after its request (it still reads the reply) show the same
// end of stream until something is written to them; then the system of one
// that closed answers with a reset. So a client of HTTP/1.1, which reads past
// interim answers, is sent one when its stream ends, and has left when that
// write fails or the reset comes back. A suspended connection is not watched
// by the daemon, so this looks at the socket itself without taking anything
// from it.
bool ClientGone(Request& request) {
    const MHD_ConnectionInfo* info =
        qz::Mhd()->get_connection_info(request.connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info) return false;
    const int fd = info->connect_fd;
    if (request.endProbed) {
        pollfd writing{fd, POLLOUT, 0};
        return poll(&writing, 1, 0) > 0 && (writing.revents & (POLLERR | POLLHUP)) != 0;
    }
    char byte = 0;
    const ssize_t got = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    if (got > 0) return false;
    if (!request.interimAllowed) return true;
    request.endProbed = true;
    constexpr ssize_t kInterimBytes = sizeof kInterimAnswer - 1;
    return send(fd, kInterimAnswer, kInterimBytes, MSG_NOSIGNAL | MSG_DONTWAIT) != kInterimBytes;
}

// Resumes the held requests whose clients have read their earlier answers,
// to be answered, and those whose clients left them unread too long, to be
// closed.
void ResumeReadingClients() {
    std::vector<Request*> released;
    for (const auto& [connection, request] : g_held)
        if (g_watch.HeldTurn(connection) != qz::ConnectionWatch::AnswerTurn::kHeld) released.push_back(request);
    for (Request* request : released) Resume(*request, Request::kHeld);
}

}  // namespace

MHD_Daemon* StartHttpDaemon(const sockaddr_in& address) {
    g_waiting.clear();
    g_held.clear();
    g_resumePending = 0;
    const qz::MhdApi* mhd = qz::Mhd();
    if (!mhd) return nullptr;
    return mhd->start_daemon(MHD_USE_ERROR_LOG | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, ntohs(address.sin_port),
                            nullptr, nullptr, &mg_http_cb, nullptr, MHD_OPTION_EXTERNAL_LOGGER, &LibraryLog,
                            nullptr, MHD_OPTION_SOCK_ADDR, &address,
                            MHD_OPTION_NOTIFY_COMPLETED, &RequestCompleted, nullptr, MHD_OPTION_NOTIFY_CONNECTION,
                            &qz::ConnectionWatch::Notice, &g_watch, MHD_OPTION_CONNECTION_LIMIT,
                            qz::kHttpMaxConnections + qz::kHttpShedHeadroom, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
                            qz::kHttpMaxConnectionsPerAddress, MHD_OPTION_CONNECTION_TIMEOUT,
                            qz::kHttpIdleTimeoutSeconds, MHD_OPTION_END);
}

bool PollHttpDaemon(MHD_Daemon* daemon, unsigned timeoutMs) {
    // The daemon's own descriptors sit behind its epoll descriptor; waiting
    // on it beside the finished-jobs signal ends the wait when a worker has
    // an answer rather than after the whole timeout.
    const MHD_DaemonInfo* info = qz::Mhd()->get_daemon_info(daemon, MHD_DAEMON_INFO_EPOLL_FD);
    if (!info) {
        qz::Mhd()->run_wait(daemon, static_cast<int32_t>(timeoutMs));
        g_watch.CloseOverdue();
        ResumeReadingClients();
        return true;
    }
    MHD_UNSIGNED_LONG_LONG daemonTimeout = 0;
    int waitMs = static_cast<int>(timeoutMs);
    if (qz::Mhd()->get_timeout(daemon, &daemonTimeout) == MHD_YES && daemonTimeout < timeoutMs)
        waitMs = static_cast<int>(daemonTimeout);
    pollfd fds[] = {{info->epoll_fd, POLLIN, 0}, {FinishedJobsSignal(), POLLIN, 0}};
    const bool watched = FinishedJobsSignal() >= 0;
    const int ready = poll(fds, watched ? 2 : 1, waitMs);
    qz::Mhd()->run(daemon);
    g_watch.CloseOverdue();
    ResumeReadingClients();
    if (g_resumePending > 0) qz::Mhd()->run(daemon);
    return !watched || ready < 0 || fds[1].revents != 0;
}

void SendFinishedAnswers(MHD_Daemon* daemon) {
    try {
        for (const std::unique_ptr<QueryJob>& job : TakeFinishedJobs()) {
            const auto found = g_waiting.find(job->connectionId);
            if (found == g_waiting.end()) continue;
            Request& request = *found->second;
            try {
                request.reply = WrappedReply(job->result);
                qz::AnswerBeforeReadingAnEndedStream(request.connection, request.endProbed);
                Resume(request, Request::kAnswered);
            } catch (const std::exception&) {
                QavLog("[FlushResponses] exception sending response for conn %lu\n",
                       static_cast<unsigned long>(job->connectionId));
                std::fflush(stdout);
                Resume(request, Request::kClosing);
            }
        }
    } catch (const std::exception& e) {
        QavLog("[FlushResponses] exception: %s\n", e.what());
        std::fflush(stdout);
    } catch (...) {
        QavLog("[FlushResponses] unknown exception\n");
        std::fflush(stdout);
    }
    // Resumed requests are answered now rather than at the next poll.
    if (g_resumePending > 0) qz::Mhd()->run(daemon);
}

void DropRequestsOfGoneClients(MHD_Daemon* daemon) {
    std::vector<Request*> gone;
    for (const auto& [id, request] : g_waiting)
        if (ClientGone(*request)) gone.push_back(request);
    for (Request* request : gone) {
        CancelJob(request->id);
        Resume(*request, Request::kClosing);
    }
    if (g_resumePending > 0) qz::Mhd()->run(daemon);
}

void StopHttpDaemon(MHD_Daemon* daemon) {
    // The daemon must not stop with a suspended connection. A body that
    // completes during the closing passes suspends its connection again, so
    // every pass resumes what is waiting, and so does the last step before
    // the stop (which takes back connections resumed but not yet run).
    const auto resumeWaiting = [] {
        while (!g_waiting.empty()) Resume(*g_waiting.begin()->second, Request::kClosing);
        while (!g_held.empty()) Resume(*g_held.begin()->second, Request::kClosing);
    };
    for (int pass = 0; pass < kClosePasses; ++pass) {
        resumeWaiting();
        if (g_resumePending == 0) break;
        qz::Mhd()->run_wait(daemon, 1);
    }
    resumeWaiting();
    qz::Mhd()->stop_daemon(daemon);
    g_waiting.clear();
    g_held.clear();
}

}  // namespace qav
