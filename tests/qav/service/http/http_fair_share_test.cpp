// One client address cannot hold every worker of the HTTP service: its
// endless programs run on all workers but one, and a query from another
// address is answered meanwhile, as it is while several addresses run such
// programs; the queue still refuses with BUSY when it is full, in all or for
// one address.
#include <gtest/gtest.h>

#include <cJSON.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qav/service/http_client.h"
#include "qav/service/http_server_fixture.h"
#include "qav/service/http/http_jobs.h"
#include "qav/service/service_fixture.h"

namespace qztest {
namespace {

using namespace std::chrono_literals;

constexpr const char* kFirst = "127.0.0.1";
constexpr const char* kSecond = "127.0.0.2";
constexpr const char* kEndless = "while true do end\n";

std::string ResultOf(const HttpAnswer& answer) {
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> json(cJSON_Parse(answer.body.c_str()), cJSON_Delete);
    const cJSON* result = cJSON_GetObjectItemCaseSensitive(json.get(), "result");
    return cJSON_IsString(result) ? result->valuestring : "<not wrapped: " + answer.body + ">";
}

// Waits until the queue holds count jobs (and, where running is given, the
// workers run that many); false after 20 s. The queue holds one job for a
// moment whenever the first of a batch arrives, so a step that must find
// its predecessors settled waits for the running jobs too.
bool QueueHolds(int count, int running = -1) {
    for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
        if (qav::g_work_queue_size == count && (running < 0 || qav::RunningJobs() == running)) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// Waits until the workers run at least running jobs and every one of count
// jobs sent is running or queued; false after 20 s.
bool AllTakenIn(int count, int running) {
    for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
        const int queued = qav::g_work_queue_size;
        const int taken = qav::RunningJobs();
        if (taken >= running && queued + taken == count) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// The calls, sent from address at once, each posting a program.
void Post(std::vector<std::unique_ptr<HttpCall>>& calls, int port, const char* address, int count,
          const char* program) {
    for (int i = 0; i < count; ++i) calls.push_back(std::make_unique<HttpCall>(port, "POST", "/struct", program, address));
}

// The process the service forks its workers from: the child of this
// process that has children of its own. 0 when there is none.
pid_t WorkerTemplate() {
    std::vector<std::pair<pid_t, pid_t>> parents;  // pid, parent
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::FILE* stat = std::fopen((entry.path() / "stat").c_str(), "r");
        if (!stat) continue;
        int pid = 0, parent = 0;
        if (std::fscanf(stat, "%d %*s %*c %d", &pid, &parent) == 2) parents.emplace_back(pid, parent);
        std::fclose(stat);
    }
    for (const auto& [child, parent] : parents) {
        if (parent != getpid()) continue;
        for (const auto& [grandchild, itsParent] : parents)
            if (itsParent == child) return child;
    }
    return 0;
}

// A process stopped until released, and released however the test ends.
class StoppedProcess {
public:
    explicit StoppedProcess(pid_t pid) : pid_(pid) { kill(pid_, SIGSTOP); }
    ~StoppedProcess() { Release(); }
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;
    void Release() {
        if (pid_ > 0) kill(pid_, SIGCONT);
        pid_ = 0;
    }

private:
    pid_t pid_;
};

// An index with the default time limit of 30 s, whose configuration each
// test completes before it starts the service.
class HttpFairShareTest : public testing::Test {
protected:
    void SetUp() override { index_ = BuildOneLineIndex(dir_, "index"); }

    TempDir dir_;
    std::string index_;
    ParserWorkingDir parserDir_{kEchoParser};
};

TEST_F(HttpFairShareTest, ACheapQueryFromAnotherAddressIsAnsweredWhileOneAddressRunsEndlessPrograms) {
    struct Case {
        const char* sizeInfo;  // added to the configuration
        int waiting;           // jobs of the first address that wait
        bool answered;         // the cheap query answers while the programs run
    };
    const Case cases[] = {
        {"", 2, true},                                                     // the default share: 7 of 8 workers
        {"\"RunningJobsPerAddress\":0", 1, false},                        // no share: every worker is taken
        {"\"RunningJobsPerAddress\":4", qav::kHttpWorkers + 1 - 4, true},  // a share configured
    };
    const std::string config = ReadFile(index_ + "/config.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeInfo);
        WriteFile(index_ + "/config.txt", config);
        if (*c.sizeInfo) AddSizeInfo(index_, c.sizeInfo);
        TestHttpServer server(index_);
        std::vector<std::unique_ptr<HttpCall>> endless;
        Post(endless, server.port(), kFirst, qav::kHttpWorkers + 1, kEndless);
        ASSERT_TRUE(QueueHolds(c.waiting, qav::kHttpWorkers + 1 - c.waiting));

        HttpCall cheap(server.port(), "POST", "/struct", "return 'ok'\n", kSecond);
        if (c.answered) {
            EXPECT_EQ("ok", ResultOf(cheap.Wait()));
            // Long before their time limit: not one of them has answered.
            for (const auto& call : endless) EXPECT_FALSE(call->Arrived());
        } else {
            // It waits behind them, as every worker runs one.
            ASSERT_TRUE(QueueHolds(c.waiting + 1));
            EXPECT_FALSE(cheap.Arrived());
        }
        // The stop ends the programs at once; waiting requests are closed.
        EXPECT_EQ(1, server.Stop());
        if (!c.answered) {
            EXPECT_FALSE(cheap.Wait(5000).replied);
        }
    }
}

// Sixteen programs from four addresses, each of which would hold its worker
// in one table store until killed past the default limit and its grace (keys
// that share one hash chain), take every worker of the pool; a client asking
// from an address with nothing running is still answered each time within
// moments, with the default configuration.
TEST_F(HttpFairShareTest, ProgramsStuckFromFourAddressesLeaveRoomForAnAddressRunningNothing) {
    const char* stuck = "local m = (1 << 20) - 1 local t = {} for j = 1, (1 << 19) + 1 do t[j * m] = true end\n";
    TestHttpServer server(index_);
    std::vector<std::unique_ptr<HttpCall>> calls;
    for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        Post(calls, server.port(), address, 4, stuck);
    ASSERT_TRUE(AllTakenIn(16, qav::kHttpWorkers));
    for (int probe = 0; probe < 5; ++probe) {
        HttpCall cheap(server.port(), "POST", "/struct", "return 'ok'\n", "127.0.0.6");
        // The bound of the figure the service is held to: within 5 s.
        EXPECT_EQ("ok", ResultOf(cheap.Wait(5000))) << probe;
    }
    for (const auto& call : calls) EXPECT_FALSE(call->Arrived());
    EXPECT_EQ(1, server.Stop());
}

// The service goes on while a worker beside the pool is made: with the
// process that forks it stopped, the service answers another client, and
// the client the worker was asked for is answered once that process goes on.
TEST_F(HttpFairShareTest, TheServiceAnswersOthersWhileAWorkerBesideThePoolIsMade) {
    TestHttpServer server(index_);
    const int share = qav::AddressShare(-1);
    std::vector<std::unique_ptr<HttpCall>> endless;
    Post(endless, server.port(), kFirst, share, kEndless);
    Post(endless, server.port(), kSecond, qav::kHttpWorkers - share, kEndless);
    ASSERT_TRUE(AllTakenIn(qav::kHttpWorkers, qav::kHttpWorkers));
    const pid_t maker = WorkerTemplate();
    ASSERT_GT(maker, 0);
    StoppedProcess stopped(maker);

    HttpCall cheap(server.port(), "POST", "/struct", "return 'ok'\n", "127.0.0.3");
    // Taken beside the pool once the pool has been held a second: its worker
    // is asked for.
    ASSERT_TRUE(AllTakenIn(qav::kHttpWorkers + 1, qav::kHttpWorkers + 1));
    EXPECT_EQ("{\"status\":1}\n", HttpGet(server.port(), "/isactive").body);
    EXPECT_FALSE(cheap.Arrived());
    stopped.Release();
    EXPECT_EQ("ok", ResultOf(cheap.Wait()));
    for (const auto& call : endless) EXPECT_FALSE(call->Arrived());
    EXPECT_EQ(1, server.Stop());
}

TEST_F(HttpFairShareTest, AFullQueueOrAFullShareOfTheQueueAnswersBusy) {
    TestHttpServer server(index_);
    const int share = qav::AddressShare(-1);
    const int perAddress = qav::kMaxWaitingJobsPerAddress;
    std::vector<std::unique_ptr<HttpCall>> endless;
    // The first address runs its share and fills its part of the queue (in
    // two steps, so that its running programs have left the queue first).
    Post(endless, server.port(), kFirst, share + 1, kEndless);
    ASSERT_TRUE(QueueHolds(1, share));
    Post(endless, server.port(), kFirst, perAddress - 1, kEndless);
    ASSERT_TRUE(QueueHolds(perAddress));
    const HttpAnswer busy = HttpCall(server.port(), "POST", "/struct", "return 1\n", kFirst).Wait();
    EXPECT_EQ(503, busy.status);
    EXPECT_EQ("{\"error\":\"BUSY\"}\n", busy.body);

    // The second address still finds the last worker and room in the queue,
    // until the queue is full for every address.
    Post(endless, server.port(), kSecond, qav::kHttpWorkers - share + 1, kEndless);
    ASSERT_TRUE(QueueHolds(perAddress + 1, qav::kHttpWorkers));
    Post(endless, server.port(), kSecond, qav::kMaxWaitingJobs - perAddress - 1, kEndless);
    ASSERT_TRUE(QueueHolds(qav::kMaxWaitingJobs));
    for (const char* address : {kFirst, kSecond, "127.0.0.3"}) {
        SCOPED_TRACE(address);
        const HttpAnswer full = HttpCall(server.port(), "POST", "/qav", "{\"query\":\"x\"}", address).Wait();
        EXPECT_EQ(503, full.status);
        EXPECT_EQ("{\"error\":\"BUSY\"}\n", full.body);
    }
    // Every program was taken in.
    for (const auto& call : endless) EXPECT_FALSE(call->Arrived());
    EXPECT_EQ(1, server.Stop());
}

}  // namespace
}  // namespace qztest
