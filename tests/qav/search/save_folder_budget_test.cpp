// The save folder's budget holds whatever process writes to the folder, and
// a write that fails leaves the folder as it was.
#include "qav/search/save_folder_budget.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "support/test_support.h"

namespace {

using qav::FolderAppend;

constexpr size_t kKilobyte = 1024;
const qav::SaveFolderLimits kLimits{1024 * kKilobyte, 100};

// The exit status of fn run in a child process.
int InChild(const std::function<int()>& fn) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two services that share the folder, each a process that wrote to it
// before the other's large write: the second large write does not fit.
TEST(SaveFolderBudget, ProcessesSharingAFolderStayWithinItTogether) {
    qztest::TempDir dir;
    const std::string folder = dir.file("save");
    std::filesystem::create_directories(folder);
    int toChild[2];
    int toParent[2];
    ASSERT_EQ(0, pipe(toChild));
    ASSERT_EQ(0, pipe(toParent));
    const std::string large(600 * kKilobyte, 'x');
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char step = 0;
        // Its first write, then its large one once the parent made its own.
        const bool first = qav::AppendWithinFolderLimits(folder, "child", "c", kLimits) == FolderAppend::kWritten;
        (void)!write(toParent[1], "1", 1);
        (void)!read(toChild[0], &step, 1);
        const FolderAppend large_ = qav::AppendWithinFolderLimits(folder, "child", large, kLimits);
        _exit(first && large_ == FolderAppend::kFolderFull ? 0 : 1);
    }
    char step = 0;
    EXPECT_EQ(FolderAppend::kWritten, qav::AppendWithinFolderLimits(folder, "parent", "p", kLimits));
    ASSERT_EQ(1, read(toParent[0], &step, 1));
    EXPECT_EQ(FolderAppend::kWritten, qav::AppendWithinFolderLimits(folder, "parent", large, kLimits));
    ASSERT_EQ(1, write(toChild[1], "1", 1));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(600 * kKilobyte + 1, std::filesystem::file_size(folder + "/parent"));
    EXPECT_EQ(1u, std::filesystem::file_size(folder + "/child"));
    for (const int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

// A disk that fills during a write (a file size limit stands for it): a new
// file is not left behind, empty or partial, and a file that was there keeps
// what it held.
TEST(SaveFolderBudget, AFailedWriteLeavesTheFolderAsItWas) {
    qztest::TempDir dir;
    const std::string folder = dir.file("save");
    std::filesystem::create_directories(folder);
    qztest::WriteFile(folder + "/kept", "kept");
    const std::string text(64 * kKilobyte, 'x');
    for (const char* name : {"new", "kept"}) {
        SCOPED_TRACE(name);
        const int failed = InChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit small{1000, 1000};
            setrlimit(RLIMIT_FSIZE, &small);
            return qav::AppendWithinFolderLimits(folder, name, text, kLimits) == FolderAppend::kFailed ? 0 : 1;
        });
        EXPECT_EQ(0, failed);
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/new"));
    EXPECT_EQ("kept", qztest::ReadFile(folder + "/kept"));
    // With room, the same writes are made.
    EXPECT_EQ(FolderAppend::kWritten, qav::AppendWithinFolderLimits(folder, "new", text, kLimits));
    EXPECT_EQ(text.size(), std::filesystem::file_size(folder + "/new"));
}

}  // namespace
