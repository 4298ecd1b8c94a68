// A full-text index's bounds of query programs hold in the HTTP service as a
// structured index's do: its time limit, its memory cap and its share of
// the workers per client address, each configured smaller than the default.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "include/qavlib.h"
#include "qav/service/http_client.h"
#include "qav/service/http_server_fixture.h"
#include "qav/service/http/http_jobs.h"
#include "qav/service/service_fixture.h"

namespace qztest {
namespace {

using namespace std::chrono_literals;

constexpr int kTimeLimitMs = 1500;
constexpr int kMemoryLimitMB = 64;

// The full-text sample built into dir, with the bounds above configured.
std::string BoundedFullTextIndex(const TempDir& dir) {
    const std::string data = DataDir() + "/fulltext/";
    std::string list;
    for (const char* input : {"input_00.txt", "input_01.txt", "input_02.txt"}) list += data + input + "\n";
    const std::string index = dir.file("index");
    testing::internal::CaptureStdout();
    const int built = IdxBM((data + "config.txt").c_str(), WriteAt(dir, "index.list", list).c_str(), index.c_str());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, built) << log;
    AddSizeInfo(index, "\"QueryTimeLimitMs\":" + std::to_string(kTimeLimitMs) +
                           ",\"LuaMemoryLimitMB\":" + std::to_string(kMemoryLimitMB) + ",\"RunningJobsPerAddress\":1");
    return index;
}

bool QueueHolds(int count, int running) {
    for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
        if (qav::g_work_queue_size == count && qav::RunningJobs() == running) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

TEST(HttpFullTextBounds, AFullTextIndexsLimitsHoldForItsQueries) {
    TempDir dir;
    const std::string index = BoundedFullTextIndex(dir);
    ParserWorkingDir parserDir(kEchoParser);
    TestHttpServer server(index);
    ASSERT_GT(server.port(), 0);

    const std::string timeLimit = "time limit: the query ran longer than " + std::to_string(kTimeLimitMs) + " ms";
    const std::string memory = "memory limit: the query needed more than " + std::to_string(kMemoryLimitMB) + " MB";
    EXPECT_EQ(timeLimit, ErrorOfResult(HttpCall(server.port(), "POST", "/struct", "while true do end\n").Wait()));
    EXPECT_EQ(memory, ErrorOfResult(HttpCall(server.port(), "POST", "/struct",
                                             "return #string.rep('x', 200 << 20)\n")
                                        .Wait()));

    // One program of an address runs at a time: the other two wait.
    std::vector<std::unique_ptr<HttpCall>> endless;
    for (int i = 0; i < 3; ++i)
        endless.push_back(std::make_unique<HttpCall>(server.port(), "POST", "/struct", "while true do end\n"));
    EXPECT_TRUE(QueueHolds(2, 1));
    for (const auto& call : endless) EXPECT_EQ(timeLimit, ErrorOfResult(call->Wait()));
    EXPECT_EQ(1, server.Stop());
}

}  // namespace
}  // namespace qztest
