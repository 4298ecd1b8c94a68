/*
 * Runs the command-line entry point in this process to build n-gram models. It checks that
 * -idxngram and -idxngram_lm write the same index and data files as a direct CreateIdx call in
 * plain and backoff modes. It also checks that a wrong argument count prints usage and returns -1,
 * and that unreadable inputs or unwritable outputs are reported on stderr. Finally, a minimum
 * count outside 0 to 2147483647 must be refused before any file is written.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "zel/models/ngram_builder.h"
#include "zel/service/command_line.h"

namespace {

// Runs the command line in this process with "zel" and the arguments.
int Zel(std::vector<std::string> args) {
    // ZelMain reads argv[0] as the program name, so the real arguments start at 1. The char
    // pointers point into the strings of args, which is not changed again before ZelMain returns.
    // The final null entry ends argv as it would in a real main.
    args.insert(args.begin(), "zel");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    return zel::ZelMain(static_cast<int>(args.size()), argv.data());
}

TEST(NgramModes, BuildTheModelsOfTheFixture) {
    qztest::TempDir dir;
    const std::string data = qztest::DataDir() + "/ngram/";
    const struct {
        const char* option;
        const char* text;
        zel::NgramBuildMode mode;
    } cases[] = {
        {"-idxngram", "plain.txt", zel::NgramBuildMode::Plain},
        {"-idxngram_lm", "lm.txt", zel::NgramBuildMode::Backoff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const std::string idx = dir.file("m.idx"), dat = dir.file("m.dat");
        // After the option come five arguments: the character file, the n-gram text, the index and
        // data outputs, and the minimum count, 0 here.
        EXPECT_EQ(Zel({c.option, data + "chars.txt", data + c.text, idx, dat, "0"}), 0);
        // The same files as the builder writes when called directly.
        ASSERT_TRUE(zel::CreateIdx(data + "chars.txt", data + c.text, dir.file("r.idx"), dir.file("r.dat"), c.mode, 0));
        // Byte-for-byte equality ties each option to the builder mode named in its case. The size
        // check rules out both sides passing by writing the same empty or one-byte data file.
        EXPECT_EQ(qztest::ReadFile(idx), qztest::ReadFile(dir.file("r.idx")));
        EXPECT_EQ(qztest::ReadFile(dat), qztest::ReadFile(dir.file("r.dat")));
        EXPECT_GT(qztest::ReadFile(dat).size(), 1u);
    }
}

TEST(NgramModes, ArgumentCountAndFailedBuild) {
    qztest::TempDir dir;
    for (const char* option : {"-idxngram", "-idxngram_lm"}) {
        SCOPED_TRACE(option);
        // Four arguments after the option (one too few) and six (one too many) must both return -1
        // and print a usage text on stdout.
        for (std::vector<std::string> args : {std::vector<std::string>{option, "a", "b", "c", "d"},
                                              std::vector<std::string>{option, "a", "b", "c", "d", "0", "extra"}}) {
            testing::internal::CaptureStdout();
            EXPECT_EQ(Zel(args), -1);
            EXPECT_NE(testing::internal::GetCapturedStdout().find("Usage:"), std::string::npos);
        }
        // Six arguments but inputs that cannot be read, or files that cannot
        // be written: the build fails and says so.
        const std::string data = qztest::DataDir() + "/ngram/";
        // Each failure message names its file: a missing input, a folder passed as the n-gram
        // text, and an index placed in a folder that does not exist, whose message also names the
        // data file.
        const struct {
            std::string chars, ngrams, index, message;
        } cases[] = {
            {dir.file("none.txt"), dir.file("none.txt"), dir.file("m.idx"), "Error: cannot open " + dir.file("none.txt")},
            {data + "chars.txt", dir.path(), dir.file("m.idx"), "Error: " + dir.path() + " is a folder, not a file"},
            {data + "chars.txt", data + "plain.txt", dir.file("no/m.idx"),
             "Error: the model " + dir.file("no/m.idx") + " and " + dir.file("m.dat") + " could not be written"},
        };
        for (const auto& c : cases) {
            testing::internal::CaptureStderr();
            EXPECT_EQ(Zel({option, c.chars, c.ngrams, c.index, dir.file("m.dat"), "0"}), -1) << c.message;
            EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos) << c.message;
        }
    }
}

// A minimum count that is no whole number from 0 up was once read as 0 and
// built a model of every n-gram; it is refused before anything is read.
TEST(NgramModes, MinimumCountThatIsNoWholeNumberIsRefused) {
    qztest::TempDir dir;
    const std::string data = qztest::DataDir() + "/ngram/";
    for (const char* option : {"-idxngram", "-idxngram_lm"}) {
        // Letters, an empty string, a negative number, a fraction, trailing characters and values
        // above the int range (2147483648 is one past it) all get the same message.
        for (const char* count : {"abc", "", "-1", "1.5", "3x", "2147483648", "99999999999999999999"}) {
            SCOPED_TRACE(std::string(option) + " " + count);
            testing::internal::CaptureStderr();
            const std::vector<std::string> args = {option, data + "chars.txt", data + "plain.txt", dir.file("m.idx"),
                                                   dir.file("m.dat"), count};
            EXPECT_EQ(Zel(args), -1);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("Error: the minimum count ") + count +
                                                                  " is not a whole number from 0 to 2147483647\n");
            // No index file appears, which shows the count is checked before the build starts.
            EXPECT_NE(access(dir.file("m.idx").c_str(), F_OK), 0);
        }
    }
    // The largest int is accepted, so the upper bound is inclusive.
    EXPECT_EQ(
        Zel({"-idxngram", data + "chars.txt", data + "plain.txt", dir.file("m.idx"), dir.file("m.dat"), "2147483647"}),
        0);
}

}  // namespace
