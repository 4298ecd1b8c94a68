#include "qav/index/format/sentence_starts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// Two data files of 600 and 540 places (the first word at 512 in each).
const std::vector<uint32_t> kLengths{600, 540};

bool LoadFrom(const std::string& text, qav::SentenceStarts& starts) {
    qztest::TempDir tmp;
    const std::string path = tmp.file("Corpus.ID");
    qztest::WriteFile(path, text);
    return starts.Load(path, kLengths);
}

TEST(SentenceStarts, TellsTheSentenceOfEveryPlace) {
    qav::SentenceStarts starts;
    // A line of no word shares the key of the sentence after it.
    ASSERT_TRUE(LoadFrom("512\t0\n515\t1\n515\t2\n520\t3\n4294967808\t4\n4294967810\t5\n", starts));
    EXPECT_TRUE(starts.Known());
    EXPECT_TRUE(starts.StartsAt(0, 515));
    EXPECT_FALSE(starts.StartsAt(0, 516));
    EXPECT_TRUE(starts.StartsAt(1, 514));
    EXPECT_FALSE(starts.StartsAt(1, 515));
    EXPECT_FALSE(starts.StartsAt(2, 512));
    EXPECT_EQ(512, starts.StartOf(0, 514));
    EXPECT_EQ(520, starts.StartOf(0, 599));
    EXPECT_EQ(512, starts.StartOf(1, 513));
    EXPECT_EQ(-1, starts.StartOf(0, 511));
    EXPECT_EQ(-1, starts.StartOf(3, 512));
}

TEST(SentenceStarts, RefusesAFileThatDoesNotFitTheDataFiles) {
    const char* const refused[] = {
        "515\t0\n512\t1\n",          // out of order
        "600\t0\n",                  // past the file's words
        "511\t0\n",                  // in its header
        "8589934592\t0\n",           // a third data file
        "512 0\n",                   // no identifier line
        "\t0\n",
    };
    for (const char* text : refused) {
        qav::SentenceStarts starts;
        EXPECT_FALSE(LoadFrom(text, starts)) << text;
        EXPECT_FALSE(starts.Known()) << text;
    }
    qav::SentenceStarts missing;
    EXPECT_FALSE(missing.Load("/nonexistent/Corpus.ID", kLengths));
    // Read at the first question: named, then found not to fit.
    qztest::TempDir tmp;
    const std::string path = tmp.file("Corpus.ID");
    qztest::WriteFile(path, "600\t0\n");
    qav::SentenceStarts asked;
    asked.LoadWhenAsked(path, kLengths);
    EXPECT_TRUE(asked.Listed());
    EXPECT_FALSE(asked.StartsAt(0, 600));
    EXPECT_FALSE(asked.Known());
    EXPECT_EQ(-1, asked.StartOf(0, 599));
}

}  // namespace
