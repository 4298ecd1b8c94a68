#include "common/text/zero_bytes.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text/gbk_check.h"
#include "common/text/line_reader.h"
#include "support/test_support.h"

namespace {

using namespace std::string_literals;

TEST(ZeroBytes, TheLineOfTheFirstZeroByte) {
    const struct {
        std::string text;
        size_t line;
    } cases[] = {
        {"", 0},
        {"ab\ncd\n", 0},
        {"ab\0cd\n"s, 1},
        {"ab\ncd\n\0"s, 3},
        {"\0\n\0"s, 1},
        // A file read in blocks counts the lines of the blocks before.
        {std::string(70000, '\n') + "ab\0cd"s, 70001},
        // The encoding check reads a long line in pieces and still counts it once.
        {std::string(qz::kMaxLineBytes * 2 + 5, 'a') + "\nb\0"s, 2},
        {std::string(qz::kMaxLineBytes - 1, 'a') + "\n\n\xB0\xA1\0"s, 3},
        {"ab\r\n\xB0\xA1\0\r\n"s, 2},
    };
    qztest::TempDir dir;
    for (const auto& c : cases) {
        EXPECT_EQ(qz::ZeroByteLineOfText(c.text), c.line) << c.line;
        EXPECT_EQ(qz::CheckGbkText(c.text).zeroByteLine, c.line) << c.line;
        qztest::WriteFile(dir.file("t.txt"), c.text);
        EXPECT_EQ(qz::ZeroByteLineOfFile(dir.file("t.txt")), c.line) << c.line;
        // The encoding pass finds it too, so that a reader needs no pass of its own.
        qz::GbkCheck check;
        ASSERT_TRUE(qz::CheckGbkFile(dir.file("t.txt"), check));
        EXPECT_EQ(check.zeroByteLine, c.line) << c.line;
    }
    EXPECT_EQ(qz::ZeroByteLineOfFile(dir.file("missing.txt")), 0u);
    EXPECT_EQ(qz::ZeroByteMessage("words.txt", 2), "words.txt line 2 holds a zero byte, which a text file cannot hold");
}

}  // namespace
