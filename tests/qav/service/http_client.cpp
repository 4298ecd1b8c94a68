/*
 * Implements the test client and port helpers declared in the header. An HttpCall connects from
 * the chosen loopback address and sends the whole request in its constructor. Wait then reads
 * until the server closes or the deadline passes, closes the socket and hands the bytes to Parse,
 * which skips 1xx answers and splits status, headers and body. FreePort probes random ports below
 * the kernel's ephemeral range, HeldPort keeps a listening socket on a port the kernel picks, and
 * ErrorOfResult decodes the JSON answer twice to reach its error text.
 */
#include "http_client.h"

#include <arpa/inet.h>
#include <cJSON.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <cstdlib>
#include <stdexcept>

namespace qztest {

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Each complete 1xx head is dropped with its blank line, so HTTP/1.1 100 Continue followed by
// HTTP/1.1 200 OK gives interims 1 and status 200. A reply cut off before its blank line leaves
// replied false.
HttpAnswer Parse(std::string received) {
    HttpAnswer answer;
    // An HTTP/1.1 client reads past interim answers to the final one.
    while (received.compare(0, 10, "HTTP/1.1 1") == 0 && received.find("\r\n\r\n") != std::string::npos) {
        received.erase(0, received.find("\r\n\r\n") + 4);
        ++answer.interims;
    }
    const size_t headEnd = received.find("\r\n\r\n");
    if (received.compare(0, 5, "HTTP/") != 0 || headEnd == std::string::npos) return answer;
    answer.replied = true;
    // The status is the number after the first space, so HTTP/1.1 404 Not Found gives 404. The
    // body is kept raw, with no chunk or length handling.
    answer.status = std::atoi(received.c_str() + received.find(' ') + 1);
    answer.headers = received.substr(0, headEnd);
    answer.body = received.substr(headEnd + 4);
    return answer;
}

}  // namespace

// Only POST gets a Content-Length, for example 3 for the body abc. Connection: close asks the
// server to close after answering, which is the end Wait reads up to.
HttpCall::HttpCall(int port, const std::string& method, const std::string& target, const std::string& body,
                   const char* from)
    : HttpCall(port,
               RawRequest{method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                          (method == "POST" ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "") +
                          "\r\n" + body},
               from) {}

HttpCall::HttpCall(int port, const RawRequest& request, const char* from) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // The port is still picked at connect, as for an unbound socket.
    const int noPort = 1;
    // The calls short-circuit, so the first failure skips the rest. Binding to from before connect
    // makes it the source address the server sees.
    if (socket_ < 0 || inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
        ::setsockopt(socket_, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &noPort, sizeof noPort) != 0 ||
        ::bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Abandon();
        throw std::runtime_error("cannot connect to the test server");
    }
    // A throwing constructor does not run the destructor, so the socket is closed here before the
    // error is rethrown.
    try {
        Send(request.text);
    } catch (...) {
        Abandon();
        throw;
    }
}

void HttpCall::Send(const std::string& request) {
    for (size_t sent = 0; sent < request.size();) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. Partial
        // sends continue from where they stopped.
        const ssize_t n = ::send(socket_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("cannot send to the test server");
        sent += static_cast<size_t>(n);
    }
}

HttpCall::~HttpCall() { Abandon(); }

void HttpCall::Abandon() {
    if (socket_ >= 0) ::close(socket_);
    // Marking the socket as gone makes later calls, the destructor included, do nothing.
    socket_ = -1;
}

void HttpCall::HalfClose() {
    if (socket_ >= 0) ::shutdown(socket_, SHUT_WR);
}

bool HttpCall::Arrived() const {
    pollfd wanted{socket_, POLLIN, 0};
    return socket_ >= 0 && ::poll(&wanted, 1, 0) > 0;
}

HttpAnswer HttpCall::Wait(int timeoutMs) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    while (socket_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        pollfd wanted{socket_, POLLIN, 0};
        // The deadline is fixed once and each poll waits only for the time that is left. On
        // timeout an empty answer with replied false is returned, and the socket stays open until
        // Abandon or the destructor.
        if (left.count() <= 0 || ::poll(&wanted, 1, static_cast<int>(left.count())) <= 0) return {};
        const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, static_cast<size_t>(n));
    }
    Abandon();
    return Parse(received);
}

HttpAnswer HttpGet(int port, const std::string& target) { return HttpCall(port, "GET", target).Wait(); }

HttpAnswer HttpPost(int port, const std::string& target, const std::string& body) {
    return HttpCall(port, "POST", target, body).Wait();
}

namespace {

// The lowest port the kernel hands out to outgoing connections.
int EphemeralLow() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 32768;
    range >> low;
    return low;
}

}  // namespace

// With the usual low end of 32768 the pick is from 1024 to 32767, and the floor of 2048 keeps at
// least 1024 ports to pick from. Up to 200 probes are bound and closed before giving up.
int FreePort() {
    // A port below the ephemeral range: tests that open thousands of client
    // connections at once cannot take it between this probe and the
    // server's bind, as they could take any port the kernel picks.
    static std::mt19937 random(std::random_device{}());
    const int low = std::max(EphemeralLow(), 2048);
    std::uniform_int_distribution<int> pick(1024, low - 1);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        if (probe < 0) break;
        sockaddr_in address = Loopback(pick(random));
        const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        if (bound) return ntohs(address.sin_port);
    }
    throw std::runtime_error("no free port");
}

HeldPort::HeldPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    // Port 0 lets the kernel choose, and getsockname reads back the port it chose. The socket is
    // closed on failure because the destructor will not run.
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(socket_, 1) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (socket_ >= 0) ::close(socket_);
        throw std::runtime_error("cannot hold a port");
    }
    port_ = ntohs(address.sin_port);
}

HeldPort::~HeldPort() { ::close(socket_); }

// A body whose result is the string {"error":"bad"} gives bad. A body without a string result, or
// a result without a string error, gives a marker text holding what was found.
std::string ErrorOfResult(const HttpAnswer& answer) {
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> json(cJSON_Parse(answer.body.c_str()), cJSON_Delete);
    const cJSON* result = cJSON_GetObjectItemCaseSensitive(json.get(), "result");
    if (!cJSON_IsString(result)) return "<not wrapped: " + answer.body + ">";
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> inner(cJSON_Parse(result->valuestring), cJSON_Delete);
    const cJSON* error = cJSON_GetObjectItemCaseSensitive(inner.get(), "error");
    return cJSON_IsString(error) ? error->valuestring : std::string("<no error: ") + result->valuestring + ">";
}

}  // namespace qztest
