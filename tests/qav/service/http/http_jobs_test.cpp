// The job queue of the HTTP service on its own: which job a free worker
// takes, and which jobs are refused, with and without a share per client
// address.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qav/service/http/http_jobs.h"

namespace qztest {
namespace {

std::unique_ptr<qav::QueryJob> Job(const std::string& address, const std::string& query) {
    auto job = std::make_unique<qav::QueryJob>();
    job->clientAddress = address;
    job->query = query;
    return job;
}

class HttpJobsTest : public testing::Test {
protected:
    void TearDown() override { qav::ResetJobQueues(0); }

    // Queues "address:n" jobs; true when every one was queued.
    static bool Queue(const std::string& address, int count) {
        bool queued = true;
        for (int i = 0; i < count; ++i) queued = qav::QueueJob(Job(address, address + ":" + std::to_string(i))) && queued;
        return queued;
    }

    std::string Take() {
        taken_.push_back(qav::TakeJob());
        return taken_.back()->query;
    }

    std::vector<std::unique_ptr<qav::QueryJob>> taken_;
};

TEST_F(HttpJobsTest, TheDefaultShareIsEveryWorkerButOne) {
    const int cases[][2] = {{-1, qav::kHttpWorkers - 1}, {0, 0}, {1, 1}, {3, 3}, {20, 20}};
    for (const auto& c : cases) EXPECT_EQ(c[1], qav::AddressShare(c[0])) << c[0];
}

TEST_F(HttpJobsTest, AnAddressWithFewerJobsRunningGoesFirstAndOneAtItsShareWaits) {
    qav::ResetJobQueues(2);
    ASSERT_TRUE(Queue("a", 3));
    ASSERT_TRUE(Queue("b", 1));
    ASSERT_TRUE(Queue("c", 1));
    // "a" has nothing running, then "b" and "c" have less running than "a";
    // with one each the oldest job goes.
    for (const char* expected : {"a:0", "b:0", "c:0", "a:1"}) EXPECT_EQ(expected, Take());
    // "a" runs its share: its last job waits until one of them ends.
    EXPECT_EQ(1, qav::g_work_queue_size);
    EXPECT_EQ(nullptr, qav::TakeJob());
    qav::FinishJob(std::move(taken_[0]));
    EXPECT_EQ("a:2", Take());
    EXPECT_EQ(0, qav::g_work_queue_size);
}

// A worker started beside a busy pool takes only the job of an address with
// nothing running, and only while the share is on.
TEST_F(HttpJobsTest, BesideThePoolOnlyAnAddressRunningNothingIsServed) {
    const struct {
        int share;
        bool served;
    } cases[] = {{qav::AddressShare(-1), true}, {1, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.share);
        qav::ResetJobQueues(c.share);
        ASSERT_TRUE(Queue("a", 2));
        EXPECT_EQ("a:0", Take());
        EXPECT_EQ(nullptr, qav::TakeJobOfAddressRunningNothing());
        ASSERT_TRUE(Queue("b", 1));
        std::unique_ptr<qav::QueryJob> job = qav::TakeJobOfAddressRunningNothing();
        EXPECT_EQ(c.served, job != nullptr);
        if (job) EXPECT_EQ("b:0", job->query);
    }
}

TEST_F(HttpJobsTest, AJobWhoseWorkerEndedStopsCountingAgainstItsAddress) {
    qav::ResetJobQueues(1);
    ASSERT_TRUE(Queue("a", 2));
    EXPECT_EQ("a:0", Take());
    qav::AbandonJob(*taken_[0]);
    EXPECT_EQ("a:1", Take());
}

TEST_F(HttpJobsTest, WithoutAShareJobsGoInOrderAndOnlyAFullQueueRefuses) {
    qav::ResetJobQueues(0);
    ASSERT_TRUE(Queue("a", qav::kMaxWaitingJobs - 1));
    ASSERT_TRUE(Queue("b", 1));
    EXPECT_FALSE(qav::QueueJob(Job("c", "c")));
    for (int i = 0; i < qav::kHttpWorkers; ++i) EXPECT_EQ("a:" + std::to_string(i), Take());
    EXPECT_EQ(qav::kMaxWaitingJobs - qav::kHttpWorkers, qav::g_work_queue_size);
}

TEST_F(HttpJobsTest, WithAShareOneAddressLeavesAPlacePerWorkerToTheOthers) {
    qav::ResetJobQueues(qav::AddressShare(-1));
    ASSERT_TRUE(Queue("a", qav::kMaxWaitingJobsPerAddress));
    EXPECT_FALSE(qav::QueueJob(Job("a", "late")));
    ASSERT_TRUE(Queue("b", qav::kHttpWorkers));
    EXPECT_EQ(qav::kMaxWaitingJobs, qav::g_work_queue_size);
    EXPECT_FALSE(qav::QueueJob(Job("c", "late")));
    // A job taken leaves room for its address.
    EXPECT_EQ("a:0", Take());
    EXPECT_TRUE(qav::QueueJob(Job("a", "again")));
}

}  // namespace
}  // namespace qztest
