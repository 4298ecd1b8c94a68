// The grammar library's HTTP server: one program at a time, every answer
// "200" with a JSON content type, unless the route is unknown (404), the head
// has more than one Content-Length (400), a body is larger than its route
// takes (413: before any of it is read when its client waits for a go-ahead
// or announces far more, else once it has been read and dropped; see
// common/net/request_head.h) or the analysis route refuses it.
// Programs ("/zel", "/", "/runlua", "/runexample") run one at a time on a
// worker of their own, in turns shared by client address
// (program_queue.h); the other routes are answered meanwhile.
// Connections are limited, idle and slow ones closed, and a full table sheds
// the connections partial longest (common/net/http_limits.h,
// common/net/connection_watch.h).
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "common/net/http_limits.h"
#include "zel/service/gone_client.h"

struct MHD_Daemon;

namespace zel {

// Posted Lua code and examples larger than this are refused with 413.
constexpr size_t kMaxRequestBody = 524288;

// The record of one request while its body arrives: the posted bytes, in
// the pieces the server hands over, up to the route's bound.
struct CWebInfo {
    // Takes one piece of posted bytes for url; false when the piece is empty
    // (the body is complete). A body past the route's bound is dropped and
    // marked too large; once more than qz::kHttpDiscardedBodyFactor times the
    // bound was dropped it is also marked cut off, and its connection is
    // closed rather than read on (a chunked body announces no length).
    bool WebInfoInit(const std::string& url, const char* data, size_t size);

    std::string body;
    bool tooLarge = false;
    size_t dropped = 0;   // bytes dropped once the body was too large
    bool cutOff = false;  // dropped past what is read on before a refusal
    bool refused = false;    // answered from its head; its body is dropped
    bool suspended = false;  // waiting for the worker
    bool held = false;       // whole, suspended while its client leaves earlier answers unread
    ClientLook look;         // whether its client is still there
    // Set by the worker: the program's answer, or that its client had gone.
    bool answered = false;
    bool clientGone = false;
    std::string answer;
    int status = 200;
};

// What a running server keeps beside the daemon (http_server.cpp).
struct HttpServerGuards;

class ZelHttpServer {
public:
    ZelHttpServer();
    ~ZelHttpServer();
    ZelHttpServer(const ZelHttpServer&) = delete;
    ZelHttpServer& operator=(const ZelHttpServer&) = delete;

    // Listens on address (port 0: a free one; INADDR_ANY: every
    // interface); false when it cannot be bound. A request must be whole
    // within requestDeadline (tests shorten it).
    bool Start(const sockaddr_in& address,
               std::chrono::milliseconds requestDeadline = std::chrono::seconds(qz::kHttpRequestDeadlineSeconds));
    void Stop();
    // The port listened on, 0 when stopped.
    uint16_t Port() const;
    // "ADDR:PORT" listened on, empty when stopped.
    std::string Address() const;

private:
    MHD_Daemon* daemon_ = nullptr;
    std::unique_ptr<HttpServerGuards> guards_;
};

// Reads port as a listen address ("PORT", "ADDR:PORT", "http://ADDR:PORT"),
// enters folder, prints "ZEL Engine", empties the result slots of the
// corpus-query clients, starts the engine from config when one is given
// (printing "start Failed!" when it cannot), listens and prints the address
// and port listened on, and serves for the life of the process. Returns
// false, the reason on standard error, when port is no listen address or
// cannot be listened on.
bool JParser_Http(const char* port, const char* folder, const char* config);

}  // namespace zel
