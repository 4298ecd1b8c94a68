#include "zel/service/http_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/lua/lua_print_budget.h"
#include "include/zellib.h"
#include "support/captured_output.h"
#include "support/test_support.h"
#include "zel/lattice/scripting_hooks.h"
#include "zel/service/child_process.h"
#include "zel/service/http_routes.h"
#include "zel/service/sentence_route.h"
#include "zel/service/server_start.h"
#include "zel/service/start_state.h"

namespace zel {
namespace {

struct Answer {
    long status = 0;
    std::string type;
    std::string body;
};

size_t Collect(char* data, size_t size, size_t count, void* text) {
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

// GET, or POST when body is given, on the test server.
Answer Fetch(uint16_t port, const std::string& route, const std::string* body = nullptr) {
    Answer answer;
    CURL* curl = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + route;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    if (body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
    }
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        char* type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        if (type) answer.type = type;
    }
    curl_easy_cleanup(curl);
    return answer;
}

// Whether the non-blocking connection got through within 10 s.
bool Connected(int fd) {
    pollfd ready{fd, POLLOUT, 0};
    return poll(&ready, 1, 10000) == 1 && (ready.revents & POLLOUT);
}

// Sends a raw request from the loopback address 127.0.0.N (the second one
// unless named); the connection, -1 when it could not be made.
int RawSend(uint16_t port, const std::string& request, int from = 2) {
    const int fd = qztest::ConnectFromLoopback(port, from);
    if (fd < 0) return -1;
    if (!Connected(fd) || send(fd, request.data(), request.size(), MSG_NOSIGNAL) <= 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads until the server closes the connection (or 30 s passed); what came
// back.
std::string ReadReply(int fd) {
    std::string reply;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         fd >= 0 && std::chrono::steady_clock::now() < deadline;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    if (fd >= 0) close(fd);
    return reply;
}

std::string RawExchange(uint16_t port, const std::string& request) { return ReadReply(RawSend(port, request)); }

std::string RawPost(const std::string& route, const std::string& body) {
    return "POST " + route + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A free port of the loopback interface.
sockaddr_in LoopbackAnyPort() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

struct RunLuaCase {
    std::string code;
    std::string body;
};

class HttpServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start(LoopbackAnyPort())); }

    // Posts each code to "/runlua", compares the answers, then checks that the
    // server still serves.
    void ExpectRunLuaAnswers(const std::vector<RunLuaCase>& cases) {
        for (const RunLuaCase& c : cases) {
            const Answer answer = Fetch(server.Port(), "/runlua", &c.code);
            EXPECT_EQ(answer.status, 200) << c.code;
            EXPECT_EQ(answer.body, c.body) << c.code;
        }
        EXPECT_EQ(Fetch(server.Port(), "/isactive").body, "ok");
    }

    ZelHttpServer server;
};

TEST(WebInfo, GathersTheBodyInPiecesUpToTheRoutesBound) {
    CWebInfo info;
    EXPECT_TRUE(info.WebInfoInit("/runlua", "WebPrint(", 9));
    EXPECT_TRUE(info.WebInfoInit("/runlua", "1)", 2));
    EXPECT_FALSE(info.WebInfoInit("/runlua", nullptr, 0));  // the body is complete
    EXPECT_EQ(info.body, "WebPrint(1)");
    EXPECT_FALSE(info.tooLarge);

    const std::string piece(kMaxRequestBody / 2 + 1, 'x');
    CWebInfo large;
    EXPECT_TRUE(large.WebInfoInit("/runlua", piece.data(), piece.size()));
    EXPECT_TRUE(large.WebInfoInit("/runlua", piece.data(), piece.size()));
    EXPECT_TRUE(large.tooLarge);
    EXPECT_EQ(large.body.size(), piece.size());  // the piece past the bound is dropped
    // Dropping goes on up to sixteen times the bound; past it the body is
    // cut off.
    size_t dropped = piece.size();
    while (dropped + piece.size() <= qz::kHttpDiscardedBodyFactor * kMaxRequestBody) {
        EXPECT_TRUE(large.WebInfoInit("/runlua", piece.data(), piece.size()));
        dropped += piece.size();
    }
    EXPECT_FALSE(large.cutOff);
    EXPECT_TRUE(large.WebInfoInit("/runlua", piece.data(), piece.size()));
    EXPECT_TRUE(large.cutOff);
    // The sentence route takes larger bodies.
    CWebInfo sentence;
    EXPECT_TRUE(sentence.WebInfoInit("/zel", piece.data(), piece.size()));
    EXPECT_TRUE(sentence.WebInfoInit("/zel", piece.data(), piece.size()));
    EXPECT_FALSE(sentence.tooLarge);
}

TEST_F(HttpServer, ActiveAndVersion) {
    const Answer active = Fetch(server.Port(), "/isactive");
    EXPECT_EQ(active.status, 200);
    EXPECT_EQ(active.type, "application/json");
    EXPECT_EQ(active.body, "ok");
    EXPECT_EQ(Fetch(server.Port(), "/version").body, "v4.0.260328.0611");
}

TEST_F(HttpServer, RunLuaAnswersWhatTheCodeWebPrints) {
    const std::vector<RunLuaCase> cases = {
        {"WebPrint('one') WebPrint('two')", "one\r\ntwo\r\n"},
        // A failed run ends with its error, which would otherwise pass for
        // code that ran through.
        {"WebPrint('before') error('stop')", "before\r\nerror: runlua:1: stop\r\n"},
        {"error({})", "error: error object is a table value\r\n"},
        {"error('新茶', 0)", "error: 新茶\r\n"},
        {"this is not Lua", "error: runlua:1: syntax error near 'is'\r\n"},
        // Stopped by the time bound, which says so; the server goes on.
        {"while true do end", "time limit of the request passed\r\n"},
    };
    ExpectRunLuaAnswers(cases);
}

// A UTF-8 body is run as the engine's GBK and answered in UTF-8, as "/zel"
// answers; a GBK body (not valid UTF-8) still runs and is answered in GBK.
TEST_F(HttpServer, RunLuaSpeaksTheEncodingOfItsBody) {
    const std::string code = "SetText('{\"Units\":[\"新\",\"茶\"],\"POS\":[\"a\",\"n\"]}') "
                             "WebPrint(GetText() .. #GetUnits('POS=n'))";
    const std::vector<RunLuaCase> cases = {
        {code, "新茶1\r\n"},
        {qztest::Gbk(code), qztest::Gbk("新茶1\r\n")},
        {"WebPrint('plain')", "plain\r\n"},
        // A NUL byte in a printed text is sent with the rest, in either encoding.
        {"WebPrint('新\\0茶')", std::string("新\0茶\r\n", 9)},
        {qztest::Gbk("WebPrint('新\\0茶')"), qztest::Gbk("新") + '\0' + qztest::Gbk("茶\r\n")},
    };
    ExpectRunLuaAnswers(cases);
}

// Posted code cannot walk around its bounds: a caught time-limit error is
// raised again, a pattern search that would backtrack past the bound is
// refused before it starts, and nothing can start a process, reach files
// or take the hook away.
TEST_F(HttpServer, RunLuaCannotEscapeItsBounds) {
    const std::string passed = "time limit of the request passed\r\n";
    const std::vector<RunLuaCase> cases = {
        {"WebPrint('x') while true do pcall(function() while true do end end) end", "x\r\n" + passed},
        {"WebPrint(('a'):rep(4000):find('.-.-.-.-.-.-b') or 'none')", passed},
        {"WebPrint(('a'):rep(4000):find('aab', 1, true) or 'none')", "none\r\n"},
        {"WebPrint(type(os.execute) .. type(os.getenv) .. type(io) .. type(debug) .. type(require) .. type(dofile) .."
         " type(loadfile) .. type(package))",
         "nilnilnilnilnilnilnilnil\r\n"},
        {"WebPrint(type(os.time) .. type(os.clock) .. type(os.date))", "functionfunctionfunction\r\n"},
        {"os.execute('sleep 40') WebPrint('ran')",
         "error: runlua:1: attempt to call a nil value (field 'execute')\r\n"},
        {"WebPrint(tostring(load(string.dump(function() end))))", "nil\r\n"},
    };
    ExpectRunLuaAnswers(cases);
}

TEST_F(HttpServer, UnknownRoutesAreNotFound) {
    for (const char* route : {"/nosuch", "/zel/x", "/runlua2"}) {
        const Answer answer = Fetch(server.Port(), route);
        EXPECT_EQ(answer.status, 404) << route;
        EXPECT_EQ(answer.type, "application/json") << route;
        EXPECT_NE(answer.body.find("\"error\""), std::string::npos) << route;
    }
}

// A method a route does not take is refused with the methods it takes
// (the analysis once answered any method as if it were POST), posted code
// is taken with any method, and the server goes on serving.
TEST_F(HttpServer, MethodsARouteDoesNotTakeAreRefused) {
    const struct {
        const char* request;  // method and route
        const char* status;
        const char* allow;  // the Allow header, if any
    } cases[] = {
        {"GET /runlua", "200", nullptr},       {"PUT /runlua", "200", nullptr},
        {"GET /", "405", "POST"},              {"GET /zel", "405", "POST"},
        {"DELETE /", "405", "POST"},           {"POST /isactive", "200", nullptr},
        {"PUT /version", "200", nullptr},      {"HEAD /isactive", "200", nullptr},
        {"GET /version", "200", nullptr},      {"PUT /nosuch", "404", nullptr},
    };
    for (const auto& c : cases) {
        const std::string reply = RawExchange(
            server.Port(), std::string(c.request) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(reply.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.request << "\n" << reply;
        const bool allows = reply.find("\r\nAllow: ") != std::string::npos;
        EXPECT_EQ(allows, c.allow != nullptr) << c.request << "\n" << reply;
        if (c.allow) {
            EXPECT_NE(reply.find(std::string("\r\nAllow: ") + c.allow + "\r\n"), std::string::npos) << reply;
        }
    }
    EXPECT_EQ(Fetch(server.Port(), "/isactive").body, "ok");
}

// Idle connections, and one stuck in a partial request, are closed after a
// few seconds, and those past the cap of one address are refused, so that
// other clients are served meanwhile.
TEST_F(HttpServer, IdleConnectionsAreClosedAndCapped) {
    constexpr int kIdle = 1100;
    if (!qztest::AllowOpenFiles(4 * kIdle)) GTEST_SKIP() << "too few file descriptors allowed";
    std::vector<int> idle;
    for (int i = 0; i < kIdle; ++i) {
        const int fd = qztest::ConnectFromSecondAddress(server.Port());
        ASSERT_GE(fd, 0) << i;
        idle.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string partial = "GET /isactive HTTP/1.1\r\nHo";
    EXPECT_EQ(static_cast<ssize_t>(partial.size()), send(idle[0], partial.data(), partial.size(), MSG_NOSIGNAL));
    EXPECT_EQ(Fetch(server.Port(), "/isactive").body, "ok");
    EXPECT_TRUE(qztest::ClosedByServer(idle[0], std::chrono::seconds(15)));
    EXPECT_TRUE(qztest::ClosedByServer(idle[1], std::chrono::seconds(1)));
    EXPECT_TRUE(qztest::ClosedByServer(idle[kIdle - 1], std::chrono::seconds(1)));
    for (const int fd : idle) close(fd);
    EXPECT_EQ(Fetch(server.Port(), "/isactive").body, "ok");
}

// The head is checked before any body is read: two Content-Length headers
// (a proxy may have read either) are refused, and a body announced past the
// route's limit is refused without "100 Continue" when its client waits for
// the go-ahead or announces more than the server reads on to drop.
TEST_F(HttpServer, BadHeadsAreRefusedBeforeTheBody) {
    const std::string head = "POST /runlua HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    const struct {
        const char* name;
        std::string request;
        const char* status;
    } cases[] = {
        {"two equal lengths", head + "Content-Length: 13\r\nContent-Length: 13\r\n\r\nWebPrint('x')", "400"},
        {"two lengths that differ", head + "Content-Length: 13\r\nContent-Length: 3\r\n\r\nWebPrint('x')", "400"},
        {"a terabyte, continue expected", head + "Expect: 100-continue\r\nContent-Length: 1000000000000\r\n\r\n",
         "413"},
        {"one byte past the limit, continue expected",
         head + "Expect: 100-continue\r\nContent-Length: " + std::to_string(kMaxRequestBody + 1) + "\r\n\r\n", "413"},
        {"more than is read on to drop",
         head + "Content-Length: " + std::to_string(qz::kHttpDiscardedBodyFactor * kMaxRequestBody + 1) + "\r\n\r\n",
         "413"},
        {"one good length", RawPost("/runlua", "WebPrint('x')"), "200"},
    };
    for (const auto& c : cases) {
        const std::string reply = RawExchange(server.Port(), c.request);
        EXPECT_EQ(reply.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.name << "\n" << reply;
    }
    EXPECT_EQ(Fetch(server.Port(), "/isactive").body, "ok");
}

// A chunked body shows its length only as it comes: past sixteen times the
// route's bound the server closes the connection instead of reading on
// until the request's deadline.
TEST_F(HttpServer, AChunkedBodyFarPastTheBoundIsCutOff) {
    const int fd = RawSend(server.Port(),
                           "POST /runlua HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n");
    ASSERT_GE(fd, 0);
    const std::string chunk = "100000\r\n" + std::string(1 << 20, 'x') + "\r\n";
    const size_t enough = 2 * qz::kHttpDiscardedBodyFactor * kMaxRequestBody;
    bool closed = false;
    // One well-formed stream of chunks, however the sends split it.
    for (size_t sent = 0, at = 0; sent < enough && !closed;) {
        pollfd ready{fd, POLLOUT, 0};
        if (poll(&ready, 1, 2000) != 1 || !(ready.revents & POLLOUT)) break;
        const ssize_t n = send(fd, chunk.data() + at, chunk.size() - at, MSG_NOSIGNAL);
        closed = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
        if (n <= 0) continue;
        sent += static_cast<size_t>(n);
        at = (at + static_cast<size_t>(n)) % chunk.size();
    }
    EXPECT_TRUE(closed || qztest::ClosedByServer(fd, std::chrono::seconds(2)));
    close(fd);
    EXPECT_EQ(Fetch(server.Port(), "/isactive").body, "ok");
}

// A client that trickles its request a byte at a time, never silent for
// long, is closed once the request is not whole by its deadline.
TEST_F(HttpServer, ASlowRequestIsClosedAtItsDeadline) {
    server.Stop();
    ASSERT_TRUE(server.Start(LoopbackAnyPort(), std::chrono::milliseconds(1000)));
    const int fd = qztest::ConnectFromSecondAddress(server.Port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(Connected(fd));
    const std::string start = "POST /runlua HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    ASSERT_EQ(send(fd, start.data(), start.size(), MSG_NOSIGNAL), static_cast<ssize_t>(start.size()));
    // Well within the idle limit between bytes, for ten times the deadline.
    bool closed = false;
    for (int byte = 0; byte < 50 && !closed; ++byte) {
        closed = send(fd, "a", 1, MSG_NOSIGNAL) != 1 || qztest::ClosedByServer(fd, std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(closed);
    close(fd);
    EXPECT_EQ(Fetch(server.Port(), "/isactive").body, "ok");
}

// The final answer of a raw reply: an interim "100 Continue" before it,
// which asks whether a client that ended its stream is still there, is
// skipped as clients skip it.
std::string FinalReply(const std::string& reply) {
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    return reply.compare(0, interim.size(), interim) == 0 ? reply.substr(interim.size()) : reply;
}

// Code that keeps the processor busy for about the given seconds.
std::string BusyCode(double seconds, const std::string& name) {
    return "local t = os.clock() while os.clock() - t < " + std::to_string(seconds) + " do end WebPrint('" + name +
           "')";
}

bool Answered(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, 0) == 1;
}

// Turns are shared by client address whatever a program's length: a short
// program from one address runs before a queue of programs from another is
// done, a client that only shut down its writing side still gets its
// answer, and the programs of clients that have gone are not run.
TEST_F(HttpServer, AddressesTakeTurnsAndGoneClientsAreNotRun) {
    constexpr int kQueued = 4;
    std::vector<int> queued;
    for (int i = 0; i < kQueued; ++i) {
        queued.push_back(RawSend(server.Port(), RawPost("/runlua", BusyCode(0.7, "a" + std::to_string(i)))));
        ASSERT_GE(queued.back(), 0);
    }
    shutdown(queued.back(), SHUT_WR);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string code = "WebPrint('b')";
    EXPECT_EQ(Fetch(server.Port(), "/runlua", &code).body, "b\r\n");
    int waiting = 0;
    for (const int fd : queued) waiting += Answered(fd) ? 0 : 1;
    EXPECT_GE(waiting, kQueued - 2);
    for (int i = 0; i < kQueued; ++i) {
        const std::string reply = FinalReply(ReadReply(queued[i]));
        EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 200") << reply;
        const std::string name = "a" + std::to_string(i) + "\r\n";
        EXPECT_EQ(reply.compare(reply.size() - name.size(), name.size(), name), 0) << reply;
    }

    // One program runs; the programs of clients that close at once would
    // keep the processor 8 s each (a wait no load shortens), and are dropped
    // instead.
    const int running = RawSend(server.Port(), RawPost("/runlua", BusyCode(1, "first")));
    ASSERT_GE(running, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < 3; ++i) close(RawSend(server.Port(), RawPost("/runlua", BusyCode(8, "gone"))));
    const int last = RawSend(server.Port(), RawPost("/runlua", "WebPrint('last')"));
    const auto lastStart = std::chrono::steady_clock::now();
    const std::string lastReply = ReadReply(last);
    EXPECT_LT(std::chrono::steady_clock::now() - lastStart, std::chrono::seconds(8));
    EXPECT_NE(lastReply.find("\r\n\r\nlast\r\n"), std::string::npos) << lastReply;
    EXPECT_NE(ReadReply(running).find("first"), std::string::npos);
}

// Two addresses that each keep one program in flight, sending the next as
// soon as the last is answered, do not starve a third: each of its programs
// is answered after one or two of theirs, not after all of them.
TEST_F(HttpServer, TwoAddressesKeepingProgramsInFlightDoNotStarveAThird) {
    std::atomic<bool> done{false};
    std::atomic<int> theirs{0};
    std::vector<std::thread> attackers;
    for (const int from : {3, 4})
        attackers.emplace_back([&, from] {
            for (int sent = 0; sent < 12 && !done; ++sent) {
                const std::string reply = ReadReply(RawSend(server.Port(), RawPost("/runlua", BusyCode(0.3, "a")), from));
                if (reply.find("\r\n\r\na\r\n") != std::string::npos) ++theirs;
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int program = 0; program < 2; ++program) {
        const int before = theirs;
        const std::string reply = ReadReply(RawSend(server.Port(), RawPost("/runlua", "WebPrint('mine')"), 5));
        EXPECT_NE(reply.find("\r\n\r\nmine\r\n"), std::string::npos) << reply;
        EXPECT_LE(theirs - before, 3) << program;
    }
    done = true;
    for (std::thread& attacker : attackers) attacker.join();
}

// "/isactive" and "/version" never wait behind a program.
TEST_F(HttpServer, LightRoutesDoNotWaitForPrograms) {
    g_nPostedCodeTimeLimitMs = 3000;
    const int program = RawSend(server.Port(), RawPost("/runlua", "while true do end"));
    ASSERT_GE(program, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const char* route : {"/isactive", "/version"}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Fetch(server.Port(), route).status, 200) << route;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << route;
    }
    EXPECT_FALSE(Answered(program));
    EXPECT_NE(ReadReply(program).find("time limit of the request passed"), std::string::npos);
    g_nPostedCodeTimeLimitMs = kDefaultPostedCodeTimeLimitMs;
}

// A stop finishes the program running and answers those still waiting.
TEST_F(HttpServer, AStopAnswersTheProgramsWaitingForTheirTurn) {
    const int running = RawSend(server.Port(), RawPost("/runlua", BusyCode(1, "done")));
    ASSERT_GE(running, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int waiting = RawSend(server.Port(), RawPost("/runlua", "WebPrint('late')"));
    ASSERT_GE(waiting, 0);
    EXPECT_EQ(Fetch(server.Port(), "/isactive").body, "ok");  // the waiting one is in by now
    server.Stop();
    EXPECT_EQ(ReadReply(waiting).substr(0, 12), "HTTP/1.1 503");
    EXPECT_NE(ReadReply(running).find("\r\n\r\ndone\r\n"), std::string::npos);
}

// Code that Lua's own time bound cannot reach (finalizers and error
// handlers run with it off) is refused or bounded where it runs, and runs in
// a child the server kills past its limit besides: each ends a little past
// its limit at most, while the server answers meanwhile.
TEST_F(HttpServer, RunLuaEndsWhatTheTimeBoundCannotReach) {
    g_nPostedCodeTimeLimitMs = 1000;
    const std::string passed = "time limit of the request passed\r\n";
    const std::string noFinalizer =
        "error: runlua:1: bad argument #2 to 'setmetatable' (a metatable with a __gc field is refused here)\r\n";
    const std::vector<RunLuaCase> cases = {
        {"WebPrint('x') setmetatable({}, {__gc = function() while true do end end})", "x\r\n" + noFinalizer},
        {"setmetatable({}, {__gc = function() while true do end end}) collectgarbage()", noFinalizer},
        {"WebPrint('x') xpcall(error, function() while true do end end)", "x\r\n" + passed},
        {"setmetatable({}, {__gc = function() local t = {} for i = 1, 20 do t[i] = ('x'):rep(100 * 1024 * 1024) end "
         "end}) WebPrint('y')",
         noFinalizer},
    };
    for (const RunLuaCase& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        Answer answer;
        std::thread post([&] { answer = Fetch(server.Port(), "/runlua", &c.code); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(Fetch(server.Port(), "/isactive").body, "ok") << c.code;
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1)) << c.code;
        post.join();
        EXPECT_EQ(answer.body, c.body) << c.code;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000 + 2000)) << c.code;
    }
    g_nPostedCodeTimeLimitMs = kDefaultPostedCodeTimeLimitMs;
}

// A client that sends an oversized body whole before it reads (as most do
// when they expect no go-ahead) reads the refusal: the server reads the body
// on rather than closing under it, which would reset the connection and make
// the client fail on a broken pipe. Several times, as the reset was a race.
TEST_F(HttpServer, OversizedBodyIsRefused) {
    const std::string big(kMaxRequestBody + 1, ' ');
    for (int attempt = 0; attempt < 5; ++attempt) EXPECT_EQ(Fetch(server.Port(), "/runlua", &big).status, 413);
    const std::string fits = "WebPrint('x')" + std::string(kMaxRequestBody - 13, ' ');
    EXPECT_EQ(Fetch(server.Port(), "/runlua", &fits).body, "x\r\n");
}

// Posted code may hold at most 64 MB; code that passes the bound is stopped
// with a line that says so, even when it catches the error itself (the code
// after the catch does not run), and the server goes on.
TEST_F(HttpServer, RunLuaIsBoundInMemory) {
    const std::string passed = "memory limit of the request passed\r\n";
    const std::vector<RunLuaCase> cases = {
        {"local s = string.rep('x', 100 * 1024 * 1024) WebPrint('after')", passed},
        {"WebPrint('start') local t = {} for i = 1, 1e8 do t[i] = i end WebPrint('end')", "start\r\n" + passed},
        {"pcall(function() local t = {} for i = 1, 1e8 do t[i] = i end end) WebPrint('caught')", passed},
        // A text that load cannot parse within the bound: load answers the
        // error as a value, which ends the run all the same.
        {"local f = string.rep('x=1 ', 5e6) WebPrint(tostring(pcall(load, f)))", passed},
        {"WebPrint(tostring(pcall(error, 'x')))", "false\r\n"},  // its own errors are caught
        {"local s = string.rep('x', 16 * 1024 * 1024) WebPrint(#s)", "16777216\r\n"},  // within the bound
    };
    ExpectRunLuaAnswers(cases);
}

// The answer of posted code stays below one megabyte and ends with a whole
// line.
// A run prints 64 KB at most; the runs of one client address 1 MB a minute
// in all, whatever their number, and another address still prints.
TEST_F(HttpServer, PrintedTextReachesTheLogWithinTheBudgetsOfTheClients) {
    const std::string code = "print(string.rep('x', 65536)) WebPrint('ok')";
    const std::string other = "print('another client') WebPrint('ok')";
    std::string log;
    {
        qztest::CapturedOutput output;
        // Started again, so that its sandbox workers write to the captured
        // output too.
        ASSERT_TRUE(server.Start(LoopbackAnyPort()));
        for (int run = 0; run < 40; ++run) EXPECT_EQ("ok\r\n", Fetch(server.Port(), "/runlua", &code).body);
        EXPECT_NE(std::string::npos, RawExchange(server.Port(), RawPost("/runlua", other)).find("\r\n\r\nok"));
        server.Stop();
        log = output.Text();
    }
    EXPECT_GE(log.size(), qz::kLoggedPrintBytesPerAddress);
    EXPECT_LT(log.size(), 2 * qz::kLoggedPrintBytesPerAddress);
    EXPECT_EQ(1u, qztest::CountOccurrences(log, "another client\n"));
}

TEST_F(HttpServer, RunLuaAnswerIsCutAtAWholeLine) {
    const std::string code = "for i = 1, 200000 do WebPrint('123456789') end";
    const Answer answer = Fetch(server.Port(), "/runlua", &code);
    EXPECT_EQ(answer.status, 200);
    EXPECT_LT(answer.body.size(), 1048576u);
    // Room is kept for the messages of the bounds and for an error's line.
    EXPECT_GT(answer.body.size(), 1048576u - 2048);
    EXPECT_EQ(answer.body.size() % 11, 0u);
    EXPECT_EQ(answer.body.substr(answer.body.size() - 11), "123456789\r\n");
}

// A client that sends two requests in one write and reads gets both answers,
// however far past the bound of unread answers each is.
TEST_F(HttpServer, APipeliningClientThatReadsGetsEveryAnswer) {
    for (const int lines : {10000, 90000}) {  // about 100 KB and 1 MB
        SCOPED_TRACE(lines);
        const std::string code = "for i = 1, " + std::to_string(lines) + " do WebPrint('123456789') end";
        const std::string request = "POST /runlua HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                    std::to_string(code.size()) + "\r\n\r\n" + code;
        int whole = 0;
        for (int round = 0; round < 20; ++round)
            for (const std::string& body : qztest::PipelinedTwice(server.Port(), request))
                whole += body.size() == static_cast<size_t>(lines) * 11;
        EXPECT_EQ(40, whole);
    }
}

// The analysis route runs a rule set of a started engine over the posted
// sentence; the networks are compiled from source in the test.
const char* const kAnalysisRules =
    "@ECHO\n"
    "{\n"
    "  WebPrint(GetText())\n"
    "  WebPrint('done')\n"
    "}\n"
    "@QUIET\n"
    "{\n"
    "  Return('not sent')\n"
    "}\n"
    "@FLOOD\n"
    "{\n"
    "  for i = 1, 300000 do WebPrint('123456789') end\n"
    "}\n"
    "@LOOP\n"
    "{\n"
    "  WebPrint('start')\n"
    "  while true do end\n"
    "}\n"
    "@CAUGHTLOOP\n"
    "{\n"
    "  while true do pcall(function() while true do end end) end\n"
    "}\n"
    "@GREEDY\n"
    "{\n"
    "  local s = string.rep('x', 600 * 1024 * 1024)\n"
    "}\n"
    "@NESTEDLOOP\n"
    "{\n"
    "  RunFSA('LOOP')\n"
    "}\n"
    "@DEEP\n"
    "{\n"
    "  WebPrint('deeper')\n"
    "  RunFSA('DEEP')\n"
    "}\n"
    "@LEAVE\n"
    "{\n"
    "  kept = 'kept'\n"
    "  string.kept = 'kept'\n"
    "  math.kept = 'kept'\n"
    "  io.kept = 'kept'\n"
    "  cjson.kept = 'kept'\n"
    "  package.loaded.kept = 'kept'\n"
    "  collectgarbage('stop')\n"
    "  string.rep = nil\n"
    "  WebPrint = nil\n"
    "}\n"
    "@LOOK\n"
    "{\n"
    "  WebPrint(tostring(kept) .. ' ' .. tostring(('').kept) .. ' ' .. tostring(math.kept) .. ' ' ..\n"
    "           tostring(io.kept) .. ' ' ..\n"
    "           tostring(cjson.kept) .. ' ' .. tostring(package.loaded.kept) .. ' ' ..\n"
    "           tostring(collectgarbage('isrunning')) .. ' ' .. type(string.rep))\n"
    "}\n"
    "@DRAW\n"
    "{\n"
    "  WebPrint(math.random(0, 1 << 40))\n"
    "}\n";
// The actions' time bound of the test that runs actions into it (the
// others keep the default, which no action of theirs comes near).
constexpr int kTestActionTimeLimitMs = 300;

class HttpAnalysis : public ::testing::Test {
protected:
    void SetUp() override {
        ExitServer();
        g_psFSAPath.clear();
        g_psTablePath.clear();
        const std::string source = dir.file("web.txt");
        qztest::WriteFile(source, qztest::Gbk(kAnalysisRules));
        {
            const qztest::WorkingFolder compiling(dir.path());  // the compiler's intermediate files go here
            ASSERT_TRUE(RuleIdx2(source.c_str(), dir.path().c_str()));
        }
        const std::string config = dir.file("zel.cfg");
        qztest::WriteFile(config, "FSA:{\"Path\":\"" + dir.path() + "\"}\n");
        ASSERT_TRUE(InitServer(config.c_str()));
        ASSERT_TRUE(server.Start(LoopbackAnyPort()));
    }
    void TearDown() override {
        server.Stop();
        ExitServer();
        g_psFSAPath.clear();
        g_psTablePath.clear();
        g_bIsOutMsg = false;
        g_nActionTimeLimitMs = kDefaultActionTimeLimitMs;
    }
    Answer Post(const std::string& route, const std::string& body) { return Fetch(server.Port(), route, &body); }

    qztest::TempDir dir;
    ZelHttpServer server;
};

TEST_F(HttpAnalysis, AnswersWhatTheActionsWebPrint) {
    const std::string sentence = "你好";
    const struct {
        std::string route;
        std::string body;
        std::string answer;
    } cases[] = {
        {"/zel", "{\"Text\":\"" + sentence + "\",\"FSA\":\"ECHO\"}", sentence + "\r\ndone\r\n"},
        {"/", "{\"Text\":\"" + sentence + "\",\"FSA\":\"ECHO\"}", sentence + "\r\ndone\r\n"},
        // Member names and the rule-set name in any case.
        {"/zel", "{\"text\":\"abc\",\"fsa\":\"echo\"}", "abc\r\ndone\r\n"},
        // The return text is not sent.
        {"/zel", "{\"Text\":\"abc\",\"FSA\":\"QUIET\"}", ""},
        // Without both members nothing is named and nothing runs.
        {"/zel", "{\"Text\":\"abc\"}", ""},
    };
    for (const auto& c : cases) {
        const Answer answer = Post(c.route, c.body);
        EXPECT_EQ(answer.status, 200) << c.body;
        EXPECT_EQ(answer.type, "application/json") << c.body;
        EXPECT_EQ(answer.body, c.answer) << c.body;
    }
}

// A network the rule base lacks is an error, not an analysis that found
// nothing.
TEST_F(HttpAnalysis, ANetworkTheRuleBaseLacksIsAnError) {
    for (const char* network : {"NOSUCH", "新网"}) {
        const Answer answer = Post("/zel", std::string("{\"Text\":\"abc\",\"FSA\":\"") + network + "\"}");
        EXPECT_EQ(answer.status, 404) << network;
        EXPECT_EQ(answer.type, "application/json") << network;
        EXPECT_EQ(answer.body, std::string("{\"error\":\"no network ") + network + " in the rule base\"}\n");
    }
}

// Bodies are UTF-8 JSON and answers UTF-8; a body that is not UTF-8 is
// read as GBK, whatever its characters' second bytes.
TEST_F(HttpAnalysis, SpeaksUtf8AndStillReadsGbkBodies) {
    const std::string answer = "红苹果賊\r\ndone\r\n";
    const std::string bodies[] = {
        "{\"Text\":\"红苹果賊\",\"FSA\":\"ECHO\"}",
        "{\"Text\":\"\\u7ea2\\u82f9\\u679c\\u8cca\",\"FSA\":\"ECHO\"}",
        qztest::Gbk("{\"Text\":\"红苹果賊\",\"FSA\":\"ECHO\"}"),  // 賊 is D9 5C in GBK
    };
    for (const std::string& body : bodies) {
        const Answer got = Post("/zel", body);
        EXPECT_EQ(got.status, 200) << body;
        EXPECT_EQ(got.body, answer) << body;
    }
}

// An action that never ends, even one that catches the time-limit error,
// or that grows without bound, is stopped at the configured bound (the
// start-up tests read "ActionTimeLimitMs"): the answer is a JSON error and
// the server goes on.
TEST_F(HttpAnalysis, ActionsRunUnderTheConfiguredBounds) {
    g_nActionTimeLimitMs = kTestActionTimeLimitMs;
    const struct {
        std::string ruleSet;
        std::string error;
    } cases[] = {
        {"LOOP", "time limit: the rule actions of LOOP ran longer than " + std::to_string(kTestActionTimeLimitMs) +
                     " ms"},
        {"CAUGHTLOOP", "time limit: the rule actions of CAUGHTLOOP ran longer than"},
        {"GREEDY", "memory limit: the rule actions of GREEDY needed more than"},
        {"NESTEDLOOP", "time limit: the rule actions of NESTEDLOOP ran longer than"},
    };
    // Analyses run one after another on one thread of the server: what a
    // stopped one left must not reach the next.
    for (const auto& c : cases) {
        const Answer answer = Post("/zel", "{\"Text\":\"abc\",\"FSA\":\"" + c.ruleSet + "\"}");
        EXPECT_EQ(answer.status, 500) << c.ruleSet;
        EXPECT_EQ(answer.type, "application/json") << c.ruleSet;
        EXPECT_EQ(answer.body.rfind("{\"error\":\"" + c.error, 0), 0u) << answer.body;
        EXPECT_EQ(Fetch(server.Port(), "/isactive").body, "ok");
        EXPECT_EQ(Post("/zel", "{\"Text\":\"abc\",\"FSA\":\"ECHO\"}").body, "abc\r\ndone\r\n") << c.ruleSet;
    }
    // Networks nested past their bound are abandoned, and the next analysis
    // runs whole.
    const Answer deep = Post("/zel", "{\"Text\":\"abc\",\"FSA\":\"DEEP\"}");
    EXPECT_EQ(deep.status, 200);
    EXPECT_EQ(deep.body.find("deeper\r\n"), 0u);
    EXPECT_EQ(Post("/zel", "{\"Text\":\"abc\",\"FSA\":\"ECHO\"}").body, "abc\r\ndone\r\n");
}

// Analyses run one after another in the same Lua state of the worker, set
// back as it was prepared: nothing one of them sets, in the globals, the
// libraries, those made on first use or the registry, reaches the next, and
// none draws the random numbers of another.
TEST_F(HttpAnalysis, NothingAnAnalysisSetsReachesTheNext) {
    const std::string fresh = "nil nil nil nil nil nil true function\r\n";
    ASSERT_EQ(Post("/zel", "{\"Text\":\"abc\",\"FSA\":\"LOOK\"}").body, fresh);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Post("/zel", "{\"Text\":\"abc\",\"FSA\":\"LEAVE\"}").status, 200);
        EXPECT_EQ(Post("/zel", "{\"Text\":\"abc\",\"FSA\":\"LOOK\"}").body, fresh) << round;
        EXPECT_EQ(Post("/zel", "{\"Text\":\"abc\",\"FSA\":\"ECHO\"}").body, "abc\r\ndone\r\n") << round;
    }
    // Each draws random numbers of its own, as in a state made for it.
    const std::string draw = "{\"Text\":\"abc\",\"FSA\":\"DRAW\"}";
    EXPECT_NE(Post("/zel", draw).body, Post("/zel", draw).body);
}

// The worker sends each answer itself while the loop waits: a client that
// pipelines analyses and reads gets every answer whole, a one-character
// sentence as well, and so does a client of a server that was idle.
TEST_F(HttpAnalysis, PipelinedAndLoneAnalysesAreAnswered) {
    for (const std::string sentence : {"的", "红苹果"}) {
        SCOPED_TRACE(sentence);
        const std::string body = "{\"Text\":\"" + sentence + "\",\"FSA\":\"ECHO\"}";
        const std::string request = "POST /zel HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        for (int round = 0; round < 20; ++round)
            EXPECT_EQ(qztest::PipelinedTwice(server.Port(), request),
                      std::vector<std::string>(2, sentence + "\r\ndone\r\n"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the loop's longest wait
    EXPECT_EQ(Post("/zel", "{\"Text\":\"的\",\"FSA\":\"ECHO\"}").body, "的\r\ndone\r\n");
}

// The server prints each analysis's rule set and sentence only with the
// library's progress output ("-httpd"), which is off by default.
TEST_F(HttpAnalysis, RequestLogFollowsTheProgressSwitch) {
    ASSERT_FALSE(g_showMsg);
    for (const bool on : {false, true}) {
        g_showMsg = on;
        testing::internal::CaptureStdout();
        EXPECT_EQ(Post("/zel", "{\"Text\":\"abc\",\"FSA\":\"QUIET\"}").status, 200);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.find("Debug[QUIET] abc") != std::string::npos, on) << printed;
        EXPECT_EQ(printed.find("Debug Done!") != std::string::npos, on) << printed;
    }
    g_showMsg = false;
}

TEST_F(HttpAnalysis, RefusesBodiesItCannotTake) {
    const struct {
        std::string body;
        long status;
        std::string error;  // a part of the error text
    } cases[] = {
        {"Text=abc&FSA=ECHO", 400, "not JSON"},
        {"{\"Text\":\"abc\",", 400, "not JSON"},
        {"", 400, "not JSON"},
        {"[\"abc\",\"ECHO\"]", 400, "not a JSON object"},
        {"{\"Text\":5,\"FSA\":[\"MAIN\"]}", 400, "Text is not a text"},
        {"{\"Text\":\"abc\",\"FSA\":[\"MAIN\"]}", 400, "FSA is not a text"},
        {"{\"Text\":null,\"FSA\":\"ECHO\"}", 400, "Text is not a text"},
        {"{\"Text\":\"" + std::string(kSentenceTextBytes, 'a') + "\",\"FSA\":\"ECHO\"}", 413, "Text"},
        {"{\"Text\":\"abc\",\"FSA\":\"" + std::string(kRuleSetNameBytes, 'A') + "\"}", 413, "FSA"},
    };
    for (const auto& c : cases) {
        const Answer answer = Post("/zel", c.body);
        EXPECT_EQ(answer.status, c.status) << c.body.substr(0, 40);
        EXPECT_NE(answer.body.find(c.error), std::string::npos) << answer.body;
    }
    // The longest texts that fit are analysed.
    const std::string longest(kSentenceTextBytes - 1, 'a');
    const Answer fits = Post("/zel", "{\"Text\":\"" + longest + "\",\"FSA\":\"QUIET\"}");
    EXPECT_EQ(fits.status, 200);
    EXPECT_EQ(fits.body, "");
    // A body larger than the route's buffer is refused before it is read.
    EXPECT_EQ(Post("/zel", std::string(kSentenceAnswerBytes, ' ')).status, 413);
    EXPECT_EQ(Post("/isactive", "").body, "ok");
}

// An answer larger than the route's buffer ends with the last whole line
// that fits.
TEST_F(HttpAnalysis, AnswerIsCutAtAWholeLine) {
    // 300,000 prints take a few seconds under the sanitizers on a busy
    // machine: this test is about the cut, not the time bound.
    g_nActionTimeLimitMs = 120000;
    const Answer answer = Post("/zel", "{\"Text\":\"abc\",\"FSA\":\"FLOOD\"}");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.size(), (kSentenceAnswerBytes - 1) / 11 * 11);
    EXPECT_EQ(answer.body.substr(answer.body.size() - 11), "123456789\r\n");
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

// The example route runs the grammar program from a fresh working folder
// (the test program serves, so it names the program to start).
class HttpExample : public ::testing::Test {
protected:
    void SetUp() override {
        g_szExampleProgram = QZ_ZEL_PROGRAM;
        working = std::make_unique<qztest::WorkingFolder>(dir.path());
        ASSERT_TRUE(working->entered());
        ASSERT_TRUE(server.Start(LoopbackAnyPort()));
    }
    void TearDown() override {
        server.Stop();
        working.reset();
        g_szExampleProgram = kRunningProgram;
        g_nPostedCodeTimeLimitMs = kDefaultPostedCodeTimeLimitMs;
    }

    std::string RunExampleCode(const std::string& lua) {
        const std::string example = nlohmann::json{{"lua", lua}, {"tab", ""}, {"fsa", ""}}.dump();
        return Fetch(server.Port(), "/runexample", &example).body;
    }

    qztest::TempDir dir;
    std::unique_ptr<qztest::WorkingFolder> working;
    ZelHttpServer server;
};

// Whether the process has gone (a zombie nobody reaped yet counts as gone).
bool ProcessGone(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    const std::string stat = qztest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'Z';
}

// An example's code is code from outside: it gets the sandbox and the
// bounds of "/runlua", and its image lines name only its own images.
TEST_F(HttpExample, CodeRunsInTheSandboxOfPostedCode) {
    // Room for the child program to start under the sanitizers on a busy
    // machine before its limit counts.
    g_nPostedCodeTimeLimitMs = 5000;
    const std::string timePassed = "time limit of the request passed\n";
    const struct {
        std::string lua, begins, contains;
    } cases[] = {
        {"print(io, os.execute, os.getenv, require, dofile, loadfile, package, debug)",
         "nil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\n", ""},
        {"print(pcall(os.execute, 'touch pwned'))", "false", ""},
        {"print('@_@/etc/hostname')", "@_@/etc/hostname\n", ""},
        {"print('@_@image/../../../etc/hostname')", "@_@image/../../../etc/hostname\n", ""},
        {"print('start') while true do end", "start\n", timePassed},
        {"while true do pcall(function() while true do end end) end", "", timePassed},
        {"local s = string.rep('x', 100 * 1024 * 1024) print('after')", "", "memory limit of the request passed\n"},
    };
    for (const auto& c : cases) {
        const std::string answer = RunExampleCode(c.lua);
        EXPECT_EQ(answer.rfind(c.begins, 0), 0u) << c.lua << "\n" << answer;
        EXPECT_NE(answer.find(c.contains), std::string::npos) << c.lua << "\n" << answer;
        EXPECT_EQ(answer.find("uid="), std::string::npos) << c.lua;
    }
    EXPECT_NE(access("pwned", F_OK), 0);
    EXPECT_EQ(Fetch(server.Port(), "/isactive").body, "ok");
}

// A run that does not end by itself (stuck outside the code's own bounds)
// is killed with what it started, and the client hears why.
TEST_F(HttpExample, ARunPastItsLimitIsKilledWithItsChildren) {
    qztest::WriteFile(dir.file("stuck.sh"), "#!/bin/sh\nsleep 60 &\necho $! > stuck.pid\nwait\n");
    ASSERT_EQ(chmod(dir.file("stuck.sh").c_str(), 0755), 0);
    g_szExampleProgram = dir.file("stuck.sh");
    g_nPostedCodeTimeLimitMs = 200;
    EXPECT_EQ(RunExampleCode("print(1)"), "time limit of the request passed\n");
    const pid_t sleeper = std::atoi(qztest::ReadFile(dir.file("stuck.pid")).c_str());
    ASSERT_GT(sleeper, 0);
    bool gone = false;
    for (int wait = 0; wait < 500 && !(gone = ProcessGone(sleeper)); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(gone);
    if (!gone) kill(sleeper, SIGKILL);
    EXPECT_EQ(Fetch(server.Port(), "/isactive").body, "ok");
}

// The work folder is named by the port and reused.
TEST_F(HttpExample, AnswersPrintsInUtf8AndReusesWorkFolder) {
    g_szPort = "7";
    const std::string example = R"J({"lua":"print('词语')","tab":"","fsa":""})J";
    for (int run = 0; run < 2; ++run) {
        const Answer answer = Fetch(server.Port(), "/runexample", &example);
        EXPECT_EQ(answer.type, "application/json; charset=UTF-8");
        EXPECT_EQ(answer.body, "词语\n");
        EXPECT_EQ(access("work_7/code.lua", F_OK), 0);
        EXPECT_NE(access("work_7/zel.json", F_OK), 0);
    }
}

// A printed NUL byte is sent with the rest of its line and the lines after it.
TEST_F(HttpExample, APrintedNulByteKeepsWhatFollows) {
    g_nPostedCodeTimeLimitMs = 5000;
    EXPECT_EQ(RunExampleCode("print('前\\0后') print('next')"), std::string("前\0后\nnext\n", 13));
}

// Output past the answer's room (about a megabyte) ends at the last whole
// line that fits, or at a whole character for one line longer than the room.
TEST_F(HttpExample, OutputPastTheRoomEndsAtALineOrACharacter) {
    // Printing a megabyte from a sanitized child on a loaded machine can take
    // seconds: the limit here only keeps a broken run from hanging the test.
    g_nPostedCodeTimeLimitMs = 60000;
    const struct {
        std::string lua, line;
    } cases[] = {
        {"for i = 1, 150000 do print('字字') end", "字字\n"},
        {"print(string.rep('字', 400000))", "字"},
    };
    for (const auto& c : cases) {
        const std::string answer = RunExampleCode(c.lua);
        EXPECT_GT(answer.size(), 1000000u) << c.lua;
        EXPECT_LE(answer.size(), 1048576u) << c.lua;
        EXPECT_EQ(answer.size() % c.line.size(), 0u) << c.lua;
        EXPECT_EQ(answer.compare(answer.size() - c.line.size(), c.line.size(), c.line), 0) << c.lua;
    }
}

// An example that does not run through ends its answer with why, as posted
// code does: it would otherwise read as the whole output of a good run.
TEST_F(HttpExample, AFailedRunEndsItsAnswerWithTheReason) {
    g_szPort = "9";
    g_nPostedCodeTimeLimitMs = 5000;
    const struct {
        std::string example, answer;
    } cases[] = {
        {"", "error: cannot open the example ./work_9/zel.json\n"},
        {"{nope", "error: the example ./work_9/zel.json is not a JSON object\n"},
        {R"J({"lua":"print(1)"})J", "error: the example ./work_9/zel.json has no \"tab\" text\n"},
        // The code's error is its run's last line already, and said once.
        {R"J({"lua":"print('前') error('停')","tab":"","fsa":""})J", "前\n./work_9/code.lua:1: 停\n"},
        {R"J({"lua":"print('好')","tab":"","fsa":""})J", "好\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Fetch(server.Port(), "/runexample", &c.example).body, c.answer) << c.example;
}

// An example's code runs against the table and the rule network the example
// built: the child program starts the engine on the work folder's
// configuration before it runs the code.
TEST_F(HttpExample, CodeUsesTheExamplesTableAndRules) {
    g_szPort = "8";
    const std::string example = R"J({
        "tab": ".颜色\n红\n绿\n",
        "fsa": "@SHOW\n{\n  print('句子:' .. GetText())\n}\n",
        "lua": "SetText('红苹果')\nRunFSA('SHOW')\nprint(IsTable('颜色', '红'), IsTable('颜色', '蓝'))"
    })J";
    for (int run = 0; run < 2; ++run) {
        const Answer answer = Fetch(server.Port(), "/runexample", &example);
        EXPECT_EQ(answer.body, "句子:红苹果\ntrue\tfalse\n") << run;
    }
    EXPECT_FALSE(qztest::ReadFile(dir.file("work_8/data/examtable.idx")).empty());
    EXPECT_FALSE(qztest::ReadFile(dir.file("work_8/data/examfsa.idx")).empty());
}

// The log an example's configuration names, with the code dumps of its
// failing actions, stays in the work folder whatever folder the entry names.
TEST_F(HttpExample, ALogEntryWritesNothingOutsideTheWorkFolder) {
    g_szPort = "6";
    g_nPostedCodeTimeLimitMs = 5000;
    const std::string outside = dir.file("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    for (const std::string& folder : {outside, std::string(".")}) {
        const std::string cfg = "FSA:{\"Path\":\"./work_6/data\"}\nLog:{\"Path\":\"" + folder + "\",\"Data\":\"x.txt\"}\n";
        const std::string example = nlohmann::json{{"lua", "RunFSA('FAIL') print('ran')"},
                                                   {"tab", ""},
                                                   {"fsa", "@FAIL\n{\n  error('boom')\n}\n"},
                                                   {"cfg", cfg}}
                                        .dump();
        EXPECT_EQ(Fetch(server.Port(), "/runexample", &example).body, "ran\n") << folder;
    }
    EXPECT_NE(qztest::ReadFile(dir.file("work_6/FAIL_log.lua")).find("boom"), std::string::npos);
    EXPECT_EQ(std::system(("test -z \"$(ls -A '" + outside + "')\"").c_str()), 0);
    EXPECT_NE(access(dir.file("FAIL_log.lua").c_str(), F_OK), 0);
    EXPECT_NE(access(dir.file("x.txt").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

// The "zel" program's server, started as a child process on a free port
// and stopped by the test. The port is free when probed but another program
// can take it before the server binds it; a server that exits before it
// answers is started again on a new port.
class ServerProcess {
public:
    // host: "" for every interface, else "ADDR:" put before the port.
    ServerProcess(const qztest::TempDir& dir, const std::string& config, const std::string& host = "") {
        for (int start = 0; start < 5 && !ready_; ++start) {
            Start(dir, config, host);
            ready_ = AnswersOrExits();
        }
    }
    ~ServerProcess() { Stop(); }
    bool Ready() const { return ready_; }
    uint16_t port() const { return static_cast<uint16_t>(port_); }

private:
    void Start(const qztest::TempDir& dir, const std::string& config, const std::string& host) {
        const int probe = qztest::ListenOnLoopback(1, port_);
        close(probe);
        const std::string out = dir.file("server_stdout.txt"), portText = host + std::to_string(port_);
        pid_ = fork();
        if (pid_ == 0) {
            // Only calls that are safe after a fork of a threaded process.
            const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (file < 0 || dup2(file, STDOUT_FILENO) < 0 || chdir(dir.path().c_str()) != 0) _exit(127);
            execl(QZ_ZEL_PROGRAM, "zel", "-http", portText.c_str(), config.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Waits until the server answers; false when it exits or never answers.
    bool AnswersOrExits() {
        for (int attempt = 0; attempt < 600; ++attempt) {
            if (Fetch(static_cast<uint16_t>(port_), "/isactive").body == "ok") return true;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        Stop();
        return false;
    }

    int port_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};

TEST(HttpProgram, ServesWithTheEngineOfItsConfiguration) {
    qztest::TempDir dir;
    const std::string source = dir.file("web.txt");
    qztest::WriteFile(source, qztest::Gbk(kAnalysisRules));
    {
        const qztest::WorkingFolder compiling(dir.path());  // the compiler's intermediate files go here
        ASSERT_TRUE(RuleIdx2(source.c_str(), dir.path().c_str()));
    }
    qztest::WriteFile(dir.file("zel.cfg"), "FSA:{\"Path\":\"" + dir.path() + "\"}\n");
    const std::string request = "{\"Text\":\"abc\",\"FSA\":\"ECHO\"}";
    {
        ServerProcess server(dir, "zel.cfg");
        ASSERT_TRUE(server.Ready());
        EXPECT_EQ(Fetch(server.port(), "/zel", &request).body, "abc\r\ndone\r\n");
        const std::string port = std::to_string(server.port());
        EXPECT_EQ(qztest::ReadFile(dir.file("server_stdout.txt"))
                      .rfind("ZEL Enginelistening port:" + port + " on 0.0.0.0:" + port + " ...\n", 0),
                  0u);
    }
    // A configuration that cannot be read is reported; the server still
    // answers, with no rule set to run.
    ServerProcess server(dir, "missing.cfg");
    ASSERT_TRUE(server.Ready());
    EXPECT_EQ(Fetch(server.port(), "/zel", &request).body, "{\"error\":\"no network ECHO in the rule base\"}\n");
    EXPECT_EQ(qztest::ReadFile(dir.file("server_stdout.txt")).rfind("ZEL Enginestart Failed!listening port:", 0), 0u);
}

// The program reaps its finished children from a signal handler: an example
// run that failed is still answered with why, not as a run that went through.
TEST(HttpProgram, AFailedExampleRunIsToldWithItsReason) {
    qztest::TempDir dir;
    ServerProcess server(dir, "none.cfg");
    ASSERT_TRUE(server.Ready());
    const std::string work = "./work_" + std::to_string(server.port());
    const struct {
        std::string example, answer;
    } cases[] = {
        {"{nope", "error: the example " + work + "/zel.json is not a JSON object\n"},
        {R"J({"lua":"print(1)"})J", "error: the example " + work + "/zel.json has no \"tab\" text\n"},
        {R"J({"lua":"print('好')","tab":"","fsa":""})J", "好\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Fetch(server.port(), "/runexample", &c.example).body, c.answer) << c.example;
}

// "ADDR:PORT" keeps the server on that interface: another loopback address
// of the machine is refused, and the address is the one printed.
TEST(HttpProgram, ListensOnTheInterfaceItIsGiven) {
    qztest::TempDir dir;
    ServerProcess server(dir, "none.cfg", "127.0.0.1:");
    ASSERT_TRUE(server.Ready());
    const std::string port = std::to_string(server.port());
    EXPECT_TRUE(qztest::AcceptsConnection("127.0.0.1", server.port()));
    EXPECT_FALSE(qztest::AcceptsConnection("127.0.0.2", server.port()));
    EXPECT_NE(qztest::ReadFile(dir.file("server_stdout.txt")).find("listening port:" + port + " on 127.0.0.1:" + port),
              std::string::npos);
}

// A listen text that names no port, or a port another program holds, ends
// the server at once with status 1 and the reason.
TEST(HttpProgram, APortItCannotHaveIsAnError) {
    qztest::TempDir dir;
    int held = 0;
    const int holder = qztest::ListenOnLoopback(1, held);
    ASSERT_GE(holder, 0);
    const std::string busy = std::to_string(held);
    const struct {
        std::string listen;
        std::string err;
    } cases[] = {
        {"abc", "zel: cannot listen on abc: \"abc\" is not a port (0 to 65535); use PORT, ADDR:PORT or "
                "http://ADDR:PORT\n"},
        {"127.0.0.1:70000", "zel: cannot listen on 127.0.0.1:70000: \"70000\" is not a port"},
        {"http://127.0.0.1:" + busy, "zel: cannot listen on 127.0.0.1:" + busy + ": Address already in use\n"},
        {busy, "zel: cannot listen on 0.0.0.0:" + busy + ": Address already in use\n"},
    };
    for (const auto& c : cases) {
        const std::string command = "cd '" + dir.path() + "' && '" QZ_ZEL_PROGRAM "' -http '" + c.listen +
                                    "' > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.listen;
        EXPECT_EQ(qztest::ReadFile(dir.file("err.txt")).rfind(c.err, 0), 0u)
            << c.listen << ": " << qztest::ReadFile(dir.file("err.txt"));
    }
    close(holder);
}

}  // namespace
}  // namespace zel
