// Children the program starts (builds, example runs) and how they ended.
#include "zel/service/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"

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

// A child gets none of its parent's descriptors, and the file its error
// goes to once, at its standard number.
TEST(ChildProcess, AChildHoldsOnlyItsStandardDescriptors) {
    qztest::TempDir dir;
    const int parents = open(dir.file("held.txt").c_str(), O_WRONLY | O_CREAT, 0644);  // not closed on exec
    ASSERT_GE(parents, 0);
    ChildOptions options;
    options.errorFile = dir.file("error.txt");
    testing::internal::CaptureStdout();
    const ChildEnd end = RunChild({"/bin/sh", "-c", "ls -l /proc/$$/fd"}, options);
    const std::string held = testing::internal::GetCapturedStdout();
    close(parents);
    EXPECT_EQ(end, ChildEnd::kEnded);
    EXPECT_EQ(held.find("held.txt"), std::string::npos) << held;
    const size_t error = held.find("error.txt");
    ASSERT_NE(error, std::string::npos) << held;
    EXPECT_EQ(held.find("error.txt", error + 1), std::string::npos) << held;
}

}  // namespace
}  // namespace zel
