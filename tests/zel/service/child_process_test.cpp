// Children the program starts (builds, example runs) and how they ended.
#include "zel/service/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace zel {
namespace {

// The program reaps finished children from its SIGCHLD handler, most often
// before RunChild looks: a child that failed must still be told as failed.
TEST(ChildProcess, AnEndIsToldAfterTheSignalHandlerReapedTheChild) {
    struct sigaction reaper = {}, old = {};
    reaper.sa_handler = [](int) { ReapFinishedChildren(); };
    sigemptyset(&reaper.sa_mask);
    ASSERT_EQ(sigaction(SIGCHLD, &reaper, &old), 0);
    for (int run = 0; run < 20; ++run) {
        EXPECT_EQ(RunChild({"/bin/false"}, {}), ChildEnd::kFailed) << run;
        EXPECT_EQ(RunChild({"/bin/true"}, {}), ChildEnd::kEnded) << run;
        EXPECT_EQ(RunChild({"/bin/sh", "-c", "exit 3"}, {}), ChildEnd::kFailed) << run;
    }
    sigaction(SIGCHLD, &old, nullptr);
}

}  // namespace
}  // namespace zel
