/*
 * Writes the record order mark into a folder for several windows and reads each back, checks the
 * exact text of the last one, then puts other texts in the mark file and expects each to read as
 * no mark. A mark aimed at a folder that does not exist must report failure.
 */
#include "qav/index/format/record_order_mark.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/test_support.h"

namespace {

TEST(RecordOrderMark, WrittenMarkReadsBackAndAnyOtherTextIsNoMark) {
    qztest::TempDir dir;
    EXPECT_EQ(std::nullopt, qav::ReadRecordOrderMark(dir.path())) << "no mark";
    // Each write replaces the mark in the same folder, so the file read after the loop holds the
    // last window, 999.
    for (const int window : {1, 10, 999}) {
        ASSERT_TRUE(qav::WriteRecordOrderMark(dir.path(), window));
        EXPECT_EQ(window, qav::ReadRecordOrderMark(dir.path()));
    }
    EXPECT_EQ("records sorted by context words: 999\n", qztest::ReadFile(dir.file(qav::kRecordOrderMarkName)));

    const char* const others[] = {
        "",
        "records sorted by context words: 10",      // cut before its end
        "records sorted by context words: \n",
        "records sorted by context words: 010\n",
        "records sorted by context words: -1\n",
        "records sorted by context words: 1000\n",  // no window is that wide
        "records sorted by context words: 1x\n",
        "records sorted by context words: 10\n\n",
        "Records sorted by context words: 10\n",
    };
    for (const char* text : others) {
        qztest::WriteFile(dir.file(qav::kRecordOrderMarkName), text);
        EXPECT_EQ(std::nullopt, qav::ReadRecordOrderMark(dir.path())) << text;
    }
}

TEST(RecordOrderMark, AMarkThatCannotBeWrittenFails) {
    qztest::TempDir dir;
    // dir.file names a folder that is never made, so the mark file cannot be created there.
    EXPECT_FALSE(qav::WriteRecordOrderMark(dir.file("no such folder"), 10));
}

}  // namespace
