// The budget of the folder where posted examples run.
#include "zel/service/work_folder_budget.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_support.h"

namespace zel {
namespace {

// A folder past its budget in bytes or in files is emptied, the folder kept;
// one within it is left as it is.
TEST(WorkFolderBudget, AFolderPastItsBudgetIsEmptied) {
    const struct {
        const char* name;
        long long bytes, files;
        bool emptied;
    } cases[] = {
        {"within", 1000, 10, false},
        {"past its bytes", 100, 10, true},
        {"past its files", 1000, 3, true},
    };
    for (const auto& c : cases) {
        qztest::TempDir dir;
        const std::string work = dir.file("work");
        ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((work + "/data").c_str(), 0755), 0);
        qztest::WriteFile(work + "/out.txt", std::string(150, 'x'));
        qztest::WriteFile(work + "/data/a.idx", "a");
        EXPECT_EQ(KeepWorkFolderInBudget(work, c.bytes, c.files), c.emptied) << c.name;
        EXPECT_EQ(access((work + "/out.txt").c_str(), F_OK) != 0, c.emptied) << c.name;
        EXPECT_EQ(access((work + "/data").c_str(), F_OK) != 0, c.emptied) << c.name;
        EXPECT_EQ(access(work.c_str(), F_OK), 0) << c.name;
    }
}

}  // namespace
}  // namespace zel
