// A small HTTP/1.1 client over a raw socket for tests of the HTTP service:
// one request per connection ("Connection: close"), sent at construction and
// read when asked, so that many requests can be outstanding at once.
#pragma once

#include <string>

namespace qztest {

struct HttpAnswer {
    bool replied = false;  // a status line arrived before the connection closed
    int interims = 0;      // interim (1xx) answers read past before it
    int status = 0;
    std::string headers;   // header lines as received
    std::string body;
};

// A request sent byte for byte as given.
struct RawRequest {
    std::string text;
};

class HttpCall {
public:
    // Connects to 127.0.0.1:port from the loopback address from (another
    // 127.x.y.z stands for another client) and sends the request.
    HttpCall(int port, const std::string& method, const std::string& target, const std::string& body = "",
             const char* from = "127.0.0.1");
    HttpCall(int port, const RawRequest& request, const char* from = "127.0.0.1");
    ~HttpCall();
    HttpCall(const HttpCall&) = delete;
    HttpCall& operator=(const HttpCall&) = delete;

    // Reads until the server closes the connection or timeoutMs pass (then
    // replied is false).
    HttpAnswer Wait(int timeoutMs = 30000);
    // Drops the connection without reading.
    void Abandon();
    // Shuts down the writing side, as a client does that has said all it
    // will; the answer can still be read.
    void HalfClose();
    // Whether something (an answer, or the server's close) has arrived;
    // nothing is read.
    bool Arrived() const;

private:
    void Send(const std::string& request);

    int socket_ = -1;
};

HttpAnswer HttpGet(int port, const std::string& target);
// The "error" of the query answer that "/struct" wraps in its "result" (or
// a text that says what the answer held instead).
std::string ErrorOfResult(const HttpAnswer& answer);
HttpAnswer HttpPost(int port, const std::string& target, const std::string& body);

// A TCP port on 127.0.0.1 that was free a moment ago.
int FreePort();

// A port of 127.0.0.1 that a listening socket of this process holds for the
// object's life, so that a service cannot listen on it.
class HeldPort {
public:
    HeldPort();
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    int port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

}  // namespace qztest
