// The whole-request deadline and the shedding of partial connections, over
// a small server with a table of three connections.
#include "common/net/connection_watch.h"

#include <gtest/gtest.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

constexpr size_t kTable = 3;
constexpr size_t kLargeAnswer = 16 << 20;
constexpr size_t kUnreadBytes = 64 * 1024;

// Answers "ok" once a request is whole; a request for "/hold" is held until
// the test releases it, as a request whose answer is being worked on.
class WatchedServer {
public:
    WatchedServer() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        daemon_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION, 0, nullptr,
                                   nullptr, &Handle, this, MHD_OPTION_SOCK_ADDR, &address,
                                   MHD_OPTION_NOTIFY_CONNECTION, &ConnectionWatch::Notice, &watch,
                                   MHD_OPTION_NOTIFY_COMPLETED, &Completed, this, MHD_OPTION_CONNECTION_LIMIT,
                                   static_cast<unsigned>(kTable + 8), MHD_OPTION_END);
        if (daemon_) port_ = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT)->port;
    }
    ~WatchedServer() {
        Release();
        if (daemon_) MHD_stop_daemon(daemon_);
    }
    int port() const { return port_; }
    void Release() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            released_ = true;
        }
        wake_.notify_all();
    }
    bool Holding() {
        std::lock_guard<std::mutex> hold(mutex_);
        return holding_;
    }

    ConnectionWatch watch{kTable, 1s, kUnreadBytes, 2s};

private:
    // An answer of bytes bytes, kept for the server's life.
    const std::string* AnswerOf(size_t bytes) {
        std::lock_guard<std::mutex> hold(mutex_);
        std::unique_ptr<std::string>& answer = answers_[bytes];
        if (!answer) answer = std::make_unique<std::string>(bytes, 'b');
        return answer.get();
    }

    static MHD_Result Handle(void* self, MHD_Connection* connection, const char* url, const char*, const char*,
                             const char*, size_t* size, void** state) {
        auto& server = *static_cast<WatchedServer*>(self);
        if (!*state) {
            *state = &server;
            return MHD_YES;
        }
        if (*size > 0) {
            *size = 0;
            return MHD_YES;
        }
        // A request held while its client leaves answers unread waits here,
        // each connection having a thread of its own.
        ConnectionWatch::AnswerTurn turn = server.watch.RequestWhole(connection);
        while (turn == ConnectionWatch::AnswerTurn::kHeld) {
            std::this_thread::sleep_for(10ms);
            turn = server.watch.HeldTurn(connection);
        }
        if (turn == ConnectionWatch::AnswerTurn::kClosed) return MHD_NO;
        if (std::strncmp(url, "/bytes/", 7) == 0) {
            const std::string* answer = server.AnswerOf(std::strtoul(url + 7, nullptr, 10));
            MHD_Response* response = MHD_create_response_from_buffer(
                answer->size(), const_cast<char*>(answer->data()), MHD_RESPMEM_PERSISTENT);
            const MHD_Result queued = MHD_queue_response(connection, 200, response);
            MHD_destroy_response(response);
            return queued;
        }
        if (std::strcmp(url, "/large") == 0) {
            // More than the sockets of both ends hold.
            static const std::string large(kLargeAnswer, 'x');
            MHD_Response* response =
                MHD_create_response_from_buffer(large.size(), const_cast<char*>(large.data()), MHD_RESPMEM_PERSISTENT);
            const MHD_Result queued = MHD_queue_response(connection, 200, response);
            MHD_destroy_response(response);
            return queued;
        }
        if (std::strcmp(url, "/hold") == 0) {
            std::unique_lock<std::mutex> hold(server.mutex_);
            server.holding_ = true;
            server.wake_.wait(hold, [&server] { return server.released_; });
        }
        static char ok[] = "ok";
        MHD_Response* response = MHD_create_response_from_buffer(2, ok, MHD_RESPMEM_PERSISTENT);
        const MHD_Result queued = MHD_queue_response(connection, 200, response);
        MHD_destroy_response(response);
        return queued;
    }
    static void Completed(void* self, MHD_Connection* connection, void**, MHD_RequestTerminationCode) {
        static_cast<WatchedServer*>(self)->watch.RequestEnded(connection);
    }

    MHD_Daemon* daemon_ = nullptr;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool holding_ = false;
    bool released_ = false;
    std::map<size_t, std::unique_ptr<std::string>> answers_;
};

// A connection that has sent the start of a request head.
int PartialConnection(int port) {
    const int fd = qztest::ConnectFromSecondAddress(port);
    pollfd ready{fd, POLLOUT, 0};
    if (fd < 0 || poll(&ready, 1, 10000) != 1) return -1;
    const std::string partial = "GET / HTTP/1.1\r\nHo";
    send(fd, partial.data(), partial.size(), MSG_NOSIGNAL);
    // Apart in time from the next one, so that the order of their starts is
    // the order they were made in.
    std::this_thread::sleep_for(50ms);
    return fd;
}

int SendWhole(int port, const char* path) {
    const int fd = qztest::ConnectFromSecondAddress(port);
    pollfd ready{fd, POLLOUT, 0};
    if (fd < 0 || poll(&ready, 1, 10000) != 1) return -1;
    const std::string request = std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    return fd;
}

// What the server answered before it closed the connection.
std::string ReplyOf(int fd) {
    std::string reply;
    char buffer[512];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 10000) != 1) break;
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        reply.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return reply;
}

// When the table is full, a new connection closes the one partial longest;
// a connection whose request is whole is never taken for it.
TEST(ConnectionWatch, AFullTableShedsThePartialConnectionOfLongest) {
    WatchedServer server;
    ASSERT_GT(server.port(), 0);
    const int held = SendWhole(server.port(), "/hold");
    ASSERT_GE(held, 0);
    for (int wait = 0; wait < 1000 && !server.Holding(); ++wait) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(server.Holding());
    const int oldest = PartialConnection(server.port());
    const int younger = PartialConnection(server.port());
    ASSERT_GE(oldest, 0);
    ASSERT_GE(younger, 0);

    const int newcomer = SendWhole(server.port(), "/");
    EXPECT_TRUE(qztest::ClosedByServer(oldest, 10s));
    EXPECT_NE(ReplyOf(newcomer).find("\r\n\r\nok"), std::string::npos);
    EXPECT_FALSE(qztest::ClosedByServer(younger, 100ms));
    server.Release();
    EXPECT_NE(ReplyOf(held).find("\r\n\r\nok"), std::string::npos);
    close(oldest);
    close(younger);
}

// Past the deadline every partial connection is closed, however busy its
// client is; one whose request is whole is not.
TEST(ConnectionWatch, PartialRequestsEndAtTheDeadline) {
    WatchedServer server;
    ASSERT_GT(server.port(), 0);
    const int held = SendWhole(server.port(), "/hold");
    for (int wait = 0; wait < 1000 && !server.Holding(); ++wait) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(server.Holding());
    const int partial = PartialConnection(server.port());
    ASSERT_GE(partial, 0);

    server.watch.CloseOverdue();  // within the deadline: nothing is closed
    EXPECT_FALSE(qztest::ClosedByServer(partial, 100ms));
    server.watch.CloseOverdue(ConnectionWatch::Clock::now() + 2s);
    EXPECT_TRUE(qztest::ClosedByServer(partial, 10s));
    server.Release();
    EXPECT_NE(ReplyOf(held).find("\r\n\r\nok"), std::string::npos);
    close(partial);
}

// A client with a small receive buffer that asks for path requests times
// over one connection at once (HTTP/1.1 keeps it open), reading nothing.
int AskWithoutReading(int port, int requests, const std::string& path = "/large") {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    std::string pipelined;
    for (int i = 0; i < requests; ++i) pipelined += "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
    send(fd, pipelined.data(), pipelined.size(), MSG_NOSIGNAL);
    return fd;
}

// Whether the connection ended (closed or reset by the server) within
// timeout, reading and dropping what arrives meanwhile.
bool EndsWithin(int fd, std::chrono::milliseconds timeout) {
    char buffer[65536];
    for (auto deadline = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < deadline;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) != 1) continue;
        if (recv(fd, buffer, sizeof buffer, 0) <= 0) return true;
    }
    return false;
}

// A client that pipelines requests and never reads their answers is closed
// while its request after an unread answer is held; one that asks once and
// leaves its answer unread is closed once it has taken nothing for the
// unread time; one that reads keeps its connection.
TEST(ConnectionWatch, AClientThatLeavesItsAnswersUnreadIsClosed) {
    WatchedServer server;
    ASSERT_GT(server.port(), 0);

    // Answers the sockets hold: the next request is whole, and held.
    const int pipelining = AskWithoutReading(server.port(), 3, "/bytes/262144");
    ASSERT_GE(pipelining, 0);
    // Nothing read past the unread time, while the server looks as its
    // loop does: it resets the connection.
    for (int look = 0; look < 30; ++look) {
        server.watch.CloseOverdue();
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(EndsWithin(pipelining, 10s));
    close(pipelining);

    const int once = AskWithoutReading(server.port(), 1);
    ASSERT_GE(once, 0);
    std::this_thread::sleep_for(300ms);
    server.watch.CloseOverdue();
    server.watch.CloseOverdue(ConnectionWatch::Clock::now() + 1s);  // within the unread time
    server.watch.CloseOverdue(ConnectionWatch::Clock::now() + 3s);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(EndsWithin(once, 10s));
    close(once);

    // A reader takes the whole answer, however the looks fall.
    const int reader = AskWithoutReading(server.port(), 1);
    ASSERT_GE(reader, 0);
    size_t got = 0;
    char buffer[65536];
    for (auto deadline = std::chrono::steady_clock::now() + 20s;
         got < kLargeAnswer && std::chrono::steady_clock::now() < deadline;) {
        server.watch.CloseOverdue();
        pollfd ready{reader, POLLIN, 0};
        if (poll(&ready, 1, 100) != 1) continue;
        const ssize_t n = recv(reader, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    EXPECT_GE(got, kLargeAnswer) << got;
    close(reader);
}

// Sends two requests for bytes-long answers in one write, as a pipelining
// client does, and reads until both answers are whole; answers how many
// arrived whole.
int PipelinedAnswers(int port, size_t bytes) {
    const int fd = qztest::ConnectFromSecondAddress(port);
    if (fd < 0) return 0;
    const std::string one = "GET /bytes/" + std::to_string(bytes) + " HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string two = one + one;
    send(fd, two.data(), two.size(), MSG_NOSIGNAL);
    std::string got;
    char buffer[65536];
    int whole = 0;
    for (auto deadline = std::chrono::steady_clock::now() + 20s; whole < 2 && std::chrono::steady_clock::now() < deadline;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) != 1) continue;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
        // Each answer is its head and then its bytes.
        for (size_t head = got.find("\r\n\r\n"); head != std::string::npos && got.size() >= head + 4 + bytes;
             head = got.find("\r\n\r\n")) {
            got.erase(0, head + 4 + bytes);
            ++whole;
        }
    }
    close(fd);
    return whole;
}

// A client that pipelines two requests and reads gets both answers, however
// large: the second request waits until it has read the first answer.
TEST(ConnectionWatch, APipeliningClientThatReadsGetsEveryAnswer) {
    WatchedServer server;
    ASSERT_GT(server.port(), 0);
    for (const size_t bytes : {kUnreadBytes / 2, size_t{100} << 10, size_t{1} << 20}) {
        SCOPED_TRACE(bytes);
        int whole = 0;
        for (int round = 0; round < 20; ++round) whole += PipelinedAnswers(server.port(), bytes);
        EXPECT_EQ(40, whole);
    }
}

}  // namespace
}  // namespace qz
