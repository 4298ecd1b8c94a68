#include "qav/search/merge/share_pool.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "qav/search/filter/query_clock.h"
#include "qav/search/merge/parallel_shares.h"

namespace qav {
namespace {

// Runs `shares` shares on the pool and counts how often each ran.
std::vector<int> RunCounted(SharePool& pool, int shares) {
    std::vector<std::atomic<int>> runs(static_cast<size_t>(shares));
    pool.Run(shares, [&](int share) { ++runs[static_cast<size_t>(share)]; });
    std::vector<int> counts;
    for (const std::atomic<int>& count : runs) counts.push_back(count.load());
    return counts;
}

TEST(SharePoolTest, EveryShareRunsOnceWhateverThePoolSize) {
    struct Case {
        int threads;
        int shares;
    };
    const Case cases[] = {{0, 4}, {1, 4}, {3, 4}, {3, 1}, {3, 0}, {2, 9}};
    for (const Case& c : cases) {
        SharePool pool(c.threads);
        for (int round = 0; round < 50; ++round)
            EXPECT_EQ(std::vector<int>(static_cast<size_t>(c.shares), 1), RunCounted(pool, c.shares))
                << c.threads << " threads, " << c.shares << " shares";
    }
}

TEST(SharePoolTest, ShareZeroRunsOnTheCallingThread) {
    SharePool pool(3);
    std::thread::id ranShareZero;
    pool.Run(4, [&](int share) {
        if (share == 0) ranShareZero = std::this_thread::get_id();
    });
    EXPECT_EQ(std::this_thread::get_id(), ranShareZero);
}

// A share that starts a pass of its own finds every pool thread busy or
// waiting on it; its own caller must run what is left.
TEST(SharePoolTest, PassesWithinSharesFinish) {
    SharePool pool(2);
    std::atomic<int> innerRuns{0};
    pool.Run(3, [&](int) { pool.Run(3, [&](int) { pool.Run(3, [&](int) { ++innerRuns; }); }); });
    EXPECT_EQ(27, innerRuns.load());
}

TEST(SharePoolTest, ManyCallersAtOnceEachGetAllTheirShares) {
    SharePool pool(3);
    constexpr int kCallers = 8;
    std::vector<int> wrong(kCallers, 0);
    std::vector<std::thread> callers;
    for (int caller = 0; caller < kCallers; ++caller)
        callers.emplace_back([&, caller] {
            for (int round = 0; round < 200; ++round)
                if (RunCounted(pool, 4) != std::vector<int>(4, 1)) ++wrong[static_cast<size_t>(caller)];
        });
    for (std::thread& thread : callers) thread.join();
    EXPECT_EQ(std::vector<int>(kCallers, 0), wrong);
}

TEST(SharePoolTest, SharesKeepTheCallersTimeLimit) {
    SharePool pool(3);
    const auto start = std::chrono::steady_clock::now() - std::chrono::hours(1);
    g_nQueryTimeoutMs = 1234;
    g_queryStartTime = start;
    std::vector<int> limits(4, 0);
    std::vector<std::chrono::steady_clock::time_point> starts(4);
    pool.Run(4, [&](int share) {
        limits[static_cast<size_t>(share)] = g_nQueryTimeoutMs;
        starts[static_cast<size_t>(share)] = g_queryStartTime;
    });
    g_nQueryTimeoutMs = 0;
    EXPECT_EQ(std::vector<int>(4, 1234), limits);
    EXPECT_EQ(std::vector<std::chrono::steady_clock::time_point>(4, start), starts);
}

// A child forked while the pool runs has none of its threads; its passes
// must still finish, on the child's own thread.
TEST(SharePoolTest, AForkedChildRunsItsSharesItself) {
    SharePool pool(3);
    ASSERT_EQ(std::vector<int>(4, 1), RunCounted(pool, 4));
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        std::vector<std::thread::id> ranOn(4);
        pool.Run(4, [&](int share) { ranOn[static_cast<size_t>(share)] = std::this_thread::get_id(); });
        const bool allHere = std::count(ranOn.begin(), ranOn.end(), std::this_thread::get_id()) == 4;
        _exit(allHere ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

// The processors the calling thread may run on.
std::vector<int> OwnProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> processors;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int processor = 0; processor < CPU_SETSIZE; ++processor)
            if (CPU_ISSET(processor, &set)) processors.push_back(processor);
    return processors;
}

// With fewer threads than processors each pool thread keeps to a processor of
// its own, past the first, which is left to callers; with as many, they are
// left free. The caller's own set never changes.
TEST(SharePoolTest, PoolThreadsKeepToProcessorsOfTheirOwnWhenThereAreMore) {
    const std::vector<int> all = OwnProcessors();
    if (all.size() < 2) GTEST_SKIP() << "one processor";
    for (const int threads : {static_cast<int>(all.size()) - 1, static_cast<int>(all.size())}) {
        SCOPED_TRACE(threads);
        SharePool pool(threads);
        std::mutex mutex;
        std::map<std::thread::id, std::vector<int>> seen;
        std::atomic<bool> helped{false};
        const int shares = 4 * (threads + 1);
        pool.Run(shares, [&](int share) {
            // The caller holds share 0 until a pool thread has taken a share.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (share == 0 && !helped && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            if (share != 0) helped = true;
            std::lock_guard<std::mutex> lock(mutex);
            seen[std::this_thread::get_id()] = OwnProcessors();
        });
        ASSERT_TRUE(helped);
        EXPECT_EQ(all, seen[std::this_thread::get_id()]);
        std::set<int> kept;
        for (const auto& [thread, processors] : seen) {
            if (thread == std::this_thread::get_id()) continue;
            if (threads == static_cast<int>(all.size())) {
                EXPECT_EQ(all, processors);
                continue;
            }
            ASSERT_EQ(1u, processors.size());
            EXPECT_NE(all.front(), processors.front());
            EXPECT_TRUE(kept.insert(processors.front()).second) << "two threads on " << processors.front();
        }
    }
}

// A process kept to one processor (taskset, a limited container) runs each
// pass in one share: more would only take turns on it. The count is fixed
// at its first use, so it is read by this test program started anew under
// that affinity.
TEST(SharePoolTest, PassesOfAProcessOnOneProcessorRunInOneShare) {
    if (const char* report = std::getenv("QZ_PASS_SHARES_REPORT")) {
        std::FILE* out = std::fopen(report, "w");
        ASSERT_NE(nullptr, out);
        std::fprintf(out, "%d", PassShares());
        std::fclose(out);
        return;
    }
    char report[] = "/tmp/qz_pass_shares_XXXXXX";
    const int fd = mkstemp(report);
    ASSERT_NE(-1, fd);
    close(fd);
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(OwnProcessors().front(), &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0 || setenv("QZ_PASS_SHARES_REPORT", report, 1) != 0)
            _exit(2);
        freopen("/dev/null", "w", stdout);
        execl("/proc/self/exe", "test", "--gtest_filter=SharePoolTest.PassesOfAProcessOnOneProcessorRunInOneShare",
              static_cast<char*>(nullptr));
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    char shares[16] = {};
    std::FILE* in = std::fopen(report, "r");
    ASSERT_NE(nullptr, in);
    std::fgets(shares, sizeof shares, in);
    std::fclose(in);
    unlink(report);
    EXPECT_STREQ("1", shares);
}

TEST(SharePoolTest, RunSharesUsesTheLibrarysPool) {
    std::vector<std::atomic<int>> runs(PassShares());
    for (int round = 0; round < 20; ++round) RunShares(PassShares(), [&](int share) { ++runs[static_cast<size_t>(share)]; });
    for (const std::atomic<int>& count : runs) EXPECT_EQ(20, count.load());
}

}  // namespace
}  // namespace qav
