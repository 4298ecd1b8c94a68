// The "zel" program's batch modes "-file" and "-files", run as a child
// process in a folder holding the compiled rules and table of
// tests/data/batch.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace {

std::string BatchData(const char* name) { return qztest::ReadFile(qztest::DataDir() + "/batch/" + name); }

class BatchModes : public ::testing::Test {
protected:
    void SetUp() override {
        qztest::WriteFile(dir.file("batch.txt"), qztest::Gbk(BatchData("rules.txt")));
        qztest::WriteFile(dir.file("colors.tab"), qztest::Gbk(BatchData("colors.tab")));
        ASSERT_EQ(Zel("-fsa batch.txt data"), 0);
        Zel("-table colors.tab data");
        qztest::WriteFile(dir.file("config.txt"),
                          "{\"Type\":\"FSA\",\"Path\":\"./data\"}\n{\"Type\":\"Table\",\"Path\":\"./data\"}\n");
        qztest::WriteFile(dir.file("in.txt"), qztest::Gbk("# a comment\n红色的花\n{\"Units\":[\"红\",\"书\"],\"POS\":[\"a\",\"n\"]}\n"));
        std::string list;
        for (int i = 1; i <= 5; ++i) {
            qztest::WriteFile(dir.file("in" + std::to_string(i) + ".txt"), qztest::ReadFile(dir.file("in.txt")));
            list += "in" + std::to_string(i) + ".txt\n";
        }
        qztest::WriteFile(dir.file("list.txt"), list);
    }
    // Runs "zel ARGS" in the folder; its exit status (standard output in
    // zel_stdout.txt, standard error in zel_stderr.txt).
    int Zel(const std::string& args) {
        const std::string command =
            "cd '" + dir.path() + "' && '" QZ_ZEL_PROGRAM "' " + args + " > zel_stdout.txt 2> zel_stderr.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
    }
    std::string Read(const std::string& name) { return qztest::Utf8(qztest::ReadFile(dir.file(name))); }
    int ListOutputs() {
        int written = 0;
        for (int i = 1; i <= 5; ++i) {
            const std::string out = dir.file("in" + std::to_string(i) + ".txt_out");
            if (Read("in" + std::to_string(i) + ".txt_out") == kInOutput) ++written;
            std::remove(out.c_str());
        }
        return written;
    }

    static constexpr const char* kInOutput =
        "\n#红色的花\ncolor   eat inner:红色的花 \n#{\"Units\":[\"红\",\"书\"],\"POS\":[\"a\",\"n\"]}\ncolor 红+书 书 eat "
        "inner:红书 ";
    qztest::TempDir dir;
};

TEST_F(BatchModes, FileWritesEachLinesReturnText) {
    EXPECT_EQ(Zel("-file config.txt MAIN in.txt out.txt"), 0);
    EXPECT_EQ(Read("out.txt"), kInOutput);
    EXPECT_NE(Read("zel_stdout.txt").find("\nDone!\n"), std::string::npos);
    // An interval argument changes nothing of the output.
    EXPECT_EQ(Zel("-file config.txt main in.txt out2.txt 0"), 0);
    EXPECT_EQ(Read("out2.txt"), kInOutput);
}

TEST_F(BatchModes, FilesWritesAnOutputPerListedFile) {
    const struct {
        const char* args;  // after "-files config.txt MAIN list.txt"
    } cases[] = {
        {"2"},
        {"5 1"},
        // An interval of 0 runs as 1.
        {"1 0"},
        // The extra value is taken and the interval stays.
        {"2 7 9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Zel(std::string("-files config.txt MAIN list.txt ") + c.args), 0) << c.args;
        EXPECT_EQ(ListOutputs(), 5) << c.args;
    }
}

TEST_F(BatchModes, ArgumentCountsAndFailedStarts) {
    const std::string unread = "Error: cannot open the configuration missing.txt\n";
    const struct {
        const char* args;
        int status;
        std::string err;
    } cases[] = {
        // A configuration that cannot be read fails before any run, and says so.
        {"-file missing.txt MAIN in.txt out.txt", 255, unread},
        {"-files missing.txt MAIN list.txt 2", 255, unread},
        // A folder opens as a file does, and once started an engine of nothing.
        {"-file data MAIN in.txt out.txt", 255, "Error: the configuration data is a folder, not a file\n"},
        // A thread count that is no count fails before the engine starts.
        {"-files missing.txt MAIN list.txt abc", 255,
         "Error: the thread count abc is not a whole number from 1 to 1024\n"},
        {"-files config.txt MAIN list.txt 2x", 255,
         "Error: the thread count 2x is not a whole number from 1 to 1024\n"},
        {"-files config.txt MAIN list.txt 0", 255,
         "Error: the thread count 0 is not a whole number from 1 to 1024\n"},
        {"-files config.txt MAIN list.txt -1 100", 255,
         "Error: the thread count -1 is not a whole number from 1 to 1024\n"},
        {"-files config.txt MAIN list.txt 99999", 255,
         "Error: the thread count 99999 is not a whole number from 1 to 1024\n"},
        // So does an interval or an extra value that is no number or past an int.
        {"-file config.txt MAIN in.txt out.txt abc", 255,
         "Error: the interval abc is not a whole number from 0 to 2147483647\n"},
        {"-files config.txt MAIN list.txt 2 -1", 255,
         "Error: the interval -1 is not a whole number from 0 to 2147483647\n"},
        {"-files config.txt MAIN list.txt 2 4294967297", 255,
         "Error: the interval 4294967297 is not a whole number from 0 to 2147483647\n"},
        {"-files config.txt MAIN list.txt 2 7 9x", 255,
         "Error: the extra value 9x is not a whole number from -2147483648 to 2147483647\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Zel(c.args), c.status) << c.args;
        EXPECT_EQ(Read("zel_stdout.txt"), "") << c.args;
        EXPECT_EQ(Read("zel_stderr.txt"), c.err) << c.args;
    }
    EXPECT_EQ(Read("out.txt"), "");
    EXPECT_EQ(ListOutputs(), 0);
}

// A run that cannot do its work fails with the reason on standard error,
// where blank answers and "Done!" used to pass for success.
TEST_F(BatchModes, RunsThatCannotWorkFail) {
    qztest::WriteFile(dir.file("utf8.txt"), "红色的花\n");
    qztest::WriteFile(dir.file("gone.lst"), "in1.txt\nmissing.txt\n");
    // An output on a full disk.
    qztest::WriteFile(dir.file("full.txt"), qztest::ReadFile(dir.file("in.txt")));
    ASSERT_EQ(symlink("/dev/full", dir.file("full.txt_out").c_str()), 0);
    qztest::WriteFile(dir.file("full.lst"), "in1.txt\nfull.txt\n");
    const struct {
        const char* args;
        std::string err;
    } cases[] = {
        {"-file config.txt NOPE in.txt out.txt", "Error: the rule base has no network NOPE\n"},
        {"-files config.txt NOPE list.txt 2", "Error: the rule base has no network NOPE\n"},
        {"-file config.txt MAIN missing.txt out.txt", "Error: cannot open the input missing.txt\n"},
        {"-file config.txt MAIN data out.txt", "Error: the input data is a folder, not a file\n"},
        {"-file config.txt MAIN in.txt none/out.txt", "Error: cannot write the output none/out.txt\n"},
        {"-file config.txt MAIN in.txt /dev/full",
         "Error: cannot write the output /dev/full: No space left on device\n"},
        {"-files config.txt MAIN full.lst 2", "Error: cannot write the output full.txt_out: No space left on device\n"},
        {"-file config.txt MAIN utf8.txt out.txt",
         "Error: utf8.txt line 1 is not GBK text, it reads as UTF-8; convert the file to GBK\n"},
        {"-files config.txt MAIN missing.lst 2", "Error open missing.lst\n"},
        {"-files config.txt MAIN data 2", "Error: the list data is a folder, not a file\n"},
        // The files that can run still do.
        {"-files config.txt MAIN gone.lst 2", "Error: cannot open the input missing.txt\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Zel(c.args), 255) << c.args;
        EXPECT_EQ(Read("zel_stderr.txt"), c.err) << c.args;
        EXPECT_EQ(Read("zel_stdout.txt").find("Error"), std::string::npos) << c.args;
    }
    EXPECT_EQ(Read("in1.txt_out"), kInOutput);
    EXPECT_NE(access(dir.file("out.txt").c_str(), F_OK), 0);
}

// What a mode prints on a standard output that cannot take it (a full disk)
// fails the mode, which once passed with status 0; the work it did stays.
TEST_F(BatchModes, OutputLostOnStandardOutputFails) {
    std::remove(dir.file("zel_stdout.txt").c_str());
    ASSERT_EQ(symlink("/dev/full", dir.file("zel_stdout.txt").c_str()), 0);
    for (const char* args : {"--version", "-h", "-file config.txt MAIN in.txt out.txt"}) {
        EXPECT_EQ(Zel(args), 255) << args;
        EXPECT_EQ(Read("zel_stderr.txt").rfind("zel: cannot write to standard output", 0), 0u) << args;
    }
    EXPECT_EQ(Read("out.txt"), kInOutput);
    // A mode that failed keeps its status.
    EXPECT_EQ(Zel("-v"), 1);
}

}  // namespace
