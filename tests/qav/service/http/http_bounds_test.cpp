// What a hostile client can send the HTTP service: programs that never end
// or grow without bound, pattern searches that backtrack for ever, and
// thousands of idle connections. The service answers each with an error in
// bounded time and keeps answering everyone else.
#include <gtest/gtest.h>

#include <cJSON.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/lua/lua_print_budget.h"
#include "include/qavlib.h"
#include "qav/service/http_client.h"
#include "qav/service/http_server_fixture.h"
#include "qav/service/http/http_jobs.h"
#include "qav/service/service_fixture.h"
#include "support/captured_output.h"

namespace qztest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kTimeLimitMs = 2000;
constexpr int kMemoryLimitMB = 64;

// The one-line index with small bounds for query programs in its
// configuration.
std::string BoundedIndex(const TempDir& dir) {
    const std::string index = BuildOneLineIndex(dir, "index");
    AddSizeInfo(index, "\"QueryTimeLimitMs\":" + std::to_string(kTimeLimitMs) +
                           ",\"LuaMemoryLimitMB\":" + std::to_string(kMemoryLimitMB));
    return index;
}

std::string ResultOf(const HttpAnswer& answer) {
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> json(cJSON_Parse(answer.body.c_str()), cJSON_Delete);
    const cJSON* result = cJSON_GetObjectItemCaseSensitive(json.get(), "result");
    return cJSON_IsString(result) ? result->valuestring : "<not wrapped>";
}

class HttpBoundsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir;
        s_index = BoundedIndex(*s_dir);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { server_ = std::make_unique<TestHttpServer>(s_index); }
    void TearDown() override {
        if (server_) {
            EXPECT_EQ(1, server_->Stop());
        }
    }

    int port() const { return server_->port(); }

    static TempDir* s_dir;
    static std::string s_index;
    ParserWorkingDir parserDir_{kEchoParser};
    std::unique_ptr<TestHttpServer> server_;
};

TempDir* HttpBoundsTest::s_dir = nullptr;
std::string HttpBoundsTest::s_index;

TEST_F(HttpBoundsTest, EndlessProgramsAndPatternBombsEndWithTheTimeLimit) {
    const std::string timeLimit = "time limit: the query ran longer than " + std::to_string(kTimeLimitMs) + " ms";
    const std::string refused = "time limit: a pattern search over 20000 bytes could run past the deadline";
    struct Case {
        const char* program;
        const std::string& error;
    };
    // Two of each endless form fill the eight workers; the pattern bombs
    // wait behind them and are refused at once.
    const Case cases[] = {
        {"while true do end\n", timeLimit},
        {"while true do pcall(function() while true do end end) end\n", timeLimit},
        {"local co = coroutine.wrap(function() while true do end end)\nco()\n", timeLimit},
        {"while true do coroutine.resume(coroutine.create(function() while true do end end)) end\n", timeLimit},
        {"return string.rep('a', 20000):find('.-.-.-b')\n", refused},
        {"return ('a'):rep(20000):match('(.-)(.-)(.-)b')\n", refused},
        {"return (string.gsub(string.rep('a', 20000), 'a*a*a*b', ''))\n", refused},
        {"for x in string.rep('a', 20000):gmatch('.-.-.-b') do end\n", refused},
    };
    const auto start = Clock::now();
    std::vector<std::unique_ptr<HttpCall>> calls;
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) calls.push_back(std::make_unique<HttpCall>(port(), "POST", "/struct", c.program));
    // A cheap query sent meanwhile is answered as soon as a worker is free.
    EXPECT_EQ("{\"status\":1}\n", HttpGet(port(), "/isactive").body);
    EXPECT_EQ("ok", ResultOf(HttpPost(port(), "/struct", "return 'ok'\n")));
    for (size_t i = 0; i < calls.size(); ++i) {
        const Case& c = cases[i % std::size(cases)];
        SCOPED_TRACE(c.program);
        const std::string error = ErrorOfResult(calls[i]->Wait());
        EXPECT_EQ(c.error, error.substr(0, c.error.size()));
    }
    // Eight endless programs at a time, each stopped at the limit.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(4 * kTimeLimitMs) + 10s);
    EXPECT_EQ("ok", ResultOf(HttpPost(port(), "/struct", "return 'ok'\n")));
}

// Programs stuck in single C calls, which no deadline check reaches, from
// four addresses: each is ended a moment past the time limit, its process
// with it, and another address is answered meanwhile. A plain search is
// weighed and refused before it starts; a table store whose integer keys
// share one hash chain cannot be, and only the killed worker bounds it.
TEST_F(HttpBoundsTest, ProgramsStuckInOneCallEndAtTheLimitAndLeaveTheServiceAnswering) {
    const char* stuck[] = {
        "return string.rep('a', 1e7):find(string.rep('a', 1e5) .. 'b', 1, true)\n",
        "local m = (1 << 20) - 1 local t = {} for j = 1, (1 << 19) + 1 do t[j * m] = true end\n",
    };
    std::vector<std::unique_ptr<HttpCall>> calls;
    for (int i = 0; i < 16; ++i)
        calls.push_back(std::make_unique<HttpCall>(port(), "POST", "/struct", stuck[i / 4 % 2],
                                                   ("127.0.0." + std::to_string(2 + i % 4)).c_str()));
    std::this_thread::sleep_for(200ms);
    const auto asked = Clock::now();
    HttpCall probe(port(), "POST", "/struct", "return 'ok'\n", "127.0.0.6");
    EXPECT_EQ("ok", ResultOf(probe.Wait(4 * kTimeLimitMs)));
    // Past the limit, a grace of a second and the time the poll takes.
    EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(kTimeLimitMs) + 2s);
    for (auto& call : calls) {
        const std::string error = ErrorOfResult(call->Wait(4 * kTimeLimitMs));
        EXPECT_EQ("time limit: ", error.substr(0, 12)) << error;
    }
    EXPECT_EQ("ok", ResultOf(HttpPost(port(), "/struct", "return 'ok'\n")));
}

TEST_F(HttpBoundsTest, AQueryMayShortenTheServicesTimeLimitButNotLengthenIt) {
    struct Case {
        const char* prefix;
        int limitMs;
    };
    const Case cases[] = {
        {"", kTimeLimitMs},
        {"~1,300:", 300},
        {"~1,600000:", kTimeLimitMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        const HttpAnswer answer = HttpCall(port(), "POST", "/struct", c.prefix + std::string("while true do end\n"))
                                      .Wait(4 * kTimeLimitMs);
        EXPECT_EQ("time limit: the query ran longer than " + std::to_string(c.limitMs) + " ms", ErrorOfResult(answer));
    }
}

TEST_F(HttpBoundsTest, AProgramPastTheMemoryCapAnswersTheMemoryError) {
    const std::string memory = "memory limit: the query needed more than " + std::to_string(kMemoryLimitMB) + " MB";
    const std::string timeLimit = "time limit: the query ran longer than " + std::to_string(kTimeLimitMs) + " ms";
    struct Case {
        const char* program;
        const std::string& error;
    };
    const Case cases[] = {
        // A gigabyte in strings of one megabyte, and in one string. The
        // megabyte is made once from a kilobyte: string.rep copies its piece
        // one call at a time, a million calls the sanitizers make slow.
        {"local mb = ('x'):rep(1024):rep(1024) local t = {} for i = 1, 1024 do t[i] = mb .. i end return #t\n",
         memory},
        {"return #string.rep('x', 1 << 30)\n", memory},
        // Catching the error does not let it go on: its answer would hide
        // that it was cut short. Its own errors are caught as before.
        {"local mb = ('y'):rep(1024):rep(1024) local t = {} while true do pcall(function() t[#t + 1] = mb .. #t end) "
         "end\n",
         memory},
        // Half a million functions to parse, in groups within Lua's count
        // of functions in one.
        {"local piece = 'function g() ' .. string.rep('function f() end ', 1e5) .. 'end ' "
         "pcall(load, string.rep(piece, 5)) while true do end\n",
         memory},
        {"pcall(error, 'x') while true do end\n", timeLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(c.error, ErrorOfResult(HttpPost(port(), "/struct", c.program)));
    }
    EXPECT_EQ("ok", ResultOf(HttpPost(port(), "/struct", "return 'ok'\n")));
}

// An error value without Lua's place of it answers an error, not a result;
// its own "__tostring" says what failed, under the run's bounds.
// A run prints 64 KB at most; the runs of one client address 1 MB a minute
// in all, whatever their number, and another address still prints.
TEST_F(HttpBoundsTest, PrintedTextReachesTheLogWithinTheBudgetsOfTheClients) {
    std::string log;
    {
        qztest::CapturedOutput output;
        for (int run = 0; run < 40; ++run)
            EXPECT_EQ("ok", ResultOf(HttpCall(port(), "POST", "/struct", "print(string.rep('x', 65536)) return 'ok'\n")
                                         .Wait()));
        EXPECT_EQ("ok", ResultOf(HttpCall(port(), "POST", "/struct", "print('another client') return 'ok'\n",
                                          "127.0.0.2")
                                     .Wait()));
        log = output.Text();
    }
    EXPECT_GE(log.size(), qz::kLoggedPrintBytesPerAddress);
    EXPECT_LT(log.size(), 2 * qz::kLoggedPrintBytesPerAddress);
    EXPECT_EQ(1u, qztest::CountOccurrences(log, "another client\n"));
}

TEST_F(HttpBoundsTest, AnErrorOfAnyValueAnswersAJsonError) {
    const struct {
        const char* program;
        const char* error;
    } cases[] = {
        {"error('x', 0)\n", "the query program failed: x"},
        {"error(nil)\n", "the query program failed: error object is a nil value"},
        {"error(7)\n", "the query program failed: 7"},
        {"error(setmetatable({}, {__tostring = function() return 'said' end}))\n", "the query program failed: said"},
        {"error(setmetatable({}, {__tostring = function() error('again') end}))\n",
         "the query program failed: error object is a table value"},
        {"error(setmetatable({}, {__tostring = function() while true do end end}))\n",
         "the query program failed: error object is a table value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(c.error, ErrorOfResult(HttpPost(port(), "/struct", c.program)));
    }
    EXPECT_EQ("ok", ResultOf(HttpPost(port(), "/struct", "return 'ok'\n")));
}

TEST_F(HttpBoundsTest, AQueryWhoseClientLeftIsDroppedOrStopped) {
    std::vector<std::unique_ptr<HttpCall>> endless;
    for (int i = 0; i < 2 * qav::kHttpWorkers; ++i)
        endless.push_back(std::make_unique<HttpCall>(port(), "POST", "/struct", "while true do end\n"));
    std::this_thread::sleep_for(200ms);
    for (auto& call : endless) call->Abandon();
    // Queued jobs leave the queue and running ones stop well before their
    // time limit.
    const auto start = Clock::now();
    EXPECT_EQ("ok", ResultOf(HttpPost(port(), "/struct", "return 'ok'\n")));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kTimeLimitMs));
    EXPECT_EQ(0, qav::g_work_queue_size);
}

TEST_F(HttpBoundsTest, SigtermStopsEndlessProgramsAtOnce) {
    std::vector<std::unique_ptr<HttpCall>> endless;
    for (int i = 0; i < 2 * qav::kHttpWorkers; ++i)
        endless.push_back(std::make_unique<HttpCall>(port(), "POST", "/struct", "while true do end\n"));
    // One address runs its share; the rest of its programs wait.
    EXPECT_TRUE([] {
        for (auto deadline = Clock::now() + 10s; Clock::now() < deadline; std::this_thread::sleep_for(5ms))
            if (qav::g_work_queue_size == 2 * qav::kHttpWorkers - qav::AddressShare(-1)) return true;
        return false;
    }());
    testing::internal::CaptureStdout();
    const auto start = Clock::now();
    EXPECT_EQ(1, server_->Stop());
    const auto took = Clock::now() - start;
    const std::string log = testing::internal::GetCapturedStdout();
    server_.reset();
    // Well before the time limit, and no worker was left behind.
    EXPECT_LT(took, std::chrono::milliseconds(kTimeLimitMs));
    EXPECT_EQ(std::string::npos, log.find("left behind")) << log;
    EXPECT_EQ(0, qav::g_live_workers);
}

TEST_F(HttpBoundsTest, IdleConnectionsFromOneAddressLeaveTheServiceAnswering) {
    constexpr int kIdle = 2000;
    if (!AllowOpenFiles(3 * kIdle)) GTEST_SKIP() << "too few file descriptors allowed";

    std::vector<int> idle;
    for (int i = 0; i < kIdle; ++i) {
        const int fd = ConnectFromSecondAddress(port());
        ASSERT_GE(fd, 0) << i;
        idle.push_back(fd);
    }
    // One of them stops in the middle of a request head.
    std::this_thread::sleep_for(200ms);
    const std::string partial = "GET /isactive HTTP/1.1\r\nHo";
    EXPECT_EQ(static_cast<ssize_t>(partial.size()), send(idle[0], partial.data(), partial.size(), MSG_NOSIGNAL));

    EXPECT_EQ("{\"status\":1}\n", HttpGet(port(), "/isactive").body);
    EXPECT_EQ("ok", ResultOf(HttpPost(port(), "/struct", "return 'ok'\n")));
    // Idle and partial connections are closed after a few seconds.
    EXPECT_TRUE(ClosedByServer(idle[0], 15s));
    EXPECT_TRUE(ClosedByServer(idle[1], 1s));
    for (const int fd : idle) close(fd);
    EXPECT_EQ("{\"status\":1}\n", HttpGet(port(), "/isactive").body);
}

// A client that trickles its request a byte at a time, never silent for
// long, is closed once the request is not whole by its deadline (10 s), and
// the service answers others meanwhile.
TEST_F(HttpBoundsTest, ASlowRequestIsClosedAtItsDeadline) {
    const int fd = ConnectFromSecondAddress(port());
    ASSERT_GE(fd, 0);
    pollfd connected{fd, POLLOUT, 0};
    ASSERT_EQ(1, poll(&connected, 1, 10000));
    const std::string start = "POST /struct HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    ASSERT_EQ(static_cast<ssize_t>(start.size()), send(fd, start.data(), start.size(), MSG_NOSIGNAL));
    // A byte every half second, well within the idle limit, for three times
    // the deadline.
    bool closed = false;
    for (int byte = 0; byte < 60 && !closed; ++byte) {
        closed = send(fd, "a", 1, MSG_NOSIGNAL) != 1 || ClosedByServer(fd, 500ms);
        if (byte == 2) {
            EXPECT_EQ("{\"status\":1}\n", HttpGet(port(), "/isactive").body);
        }
    }
    EXPECT_TRUE(closed);
    close(fd);
}

// A search the engine spends many milliseconds on: every pair of nouns of
// 3,000 sentences of ten nouns, and their frequency list.
constexpr char kCostlySearch[] =
    "local h = GetAS('n|')\n"
    "h = JoinAS(h, GetAS('n|'), 'SameSent')\n"
    "Freq(h, '$Q')\n"
    "return Output(h)\n";

std::string NounCorpus() {
    std::string corpus;
    char word[16];
    for (int line = 0; line < 3000; ++line) {
        for (int i = 0; i < 10; ++i) {
            std::snprintf(word, sizeof word, "n%03d/n ", (line * 10 + i) % 997);
            corpus += word;
        }
        corpus += "\n";
    }
    return corpus;
}

// A query without a time limit of its own is held to the service's: the
// engine's loops stop there, and the answer is the time-limit error rather
// than a partial result that looks whole. The same through the exported
// query function.
TEST(HttpTimeLimit, ACostlySearchWithoutALimitOfItsOwnEndsAtTheServicesLimit) {
    TempDir dir;
    const std::string index = BuildIndexOf(dir, "index", NounCorpus());
    AddSizeInfo(index, "\"QueryTimeLimitMs\":1");
    const std::string timeLimit = "time limit: the query ran longer than 1 ms";
    {
        TestHttpServer server(index);
        EXPECT_EQ(timeLimit, ErrorOfResult(HttpPost(server.port(), "/struct", kCostlySearch)));
        EXPECT_EQ(1, server.Stop());
    }
    std::vector<char> answer(QAV_MAX_ANSWER_BYTES);
    QAV_RunQAV("", index.c_str(), kCostlySearch, answer.data());
    EXPECT_EQ("{\"error\":\"" + timeLimit + "\"}", answer.data());
    QAV_Exit();
}

}  // namespace
}  // namespace qztest
