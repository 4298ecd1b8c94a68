#include "common/text/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/platform/file_handle.h"
#include "support/test_support.h"

namespace {

using Read = std::pair<qz::LineReader::Result, std::string>;

std::vector<Read> ReadAll(const std::string& bytes) {
    qztest::TempDir dir;
    qztest::WriteFile(dir.file("in.txt"), bytes);
    qz::FileHandle file = qz::OpenFile(dir.file("in.txt"), "rb");
    qz::LineReader reader(file.get());
    std::vector<Read> reads;
    std::string line;
    for (qz::LineReader::Result r; (r = reader.Next(line)) != qz::LineReader::kEnd;) reads.emplace_back(r, line);
    return reads;
}

TEST(LineReader, CutsLineEndsAndReadsALastLineWithoutOne) {
    EXPECT_EQ(
        ReadAll("a\r\n\nb\n\rc"),
        (std::vector<Read>{
            {qz::LineReader::kLine, "a"}, {qz::LineReader::kLine, ""}, {qz::LineReader::kLine, "b"}, {qz::LineReader::kLine, "\rc"}}));
    EXPECT_TRUE(ReadAll("").empty());
}

TEST(LineReader, RefusesLinesOverTheLimitAndGoesOn) {
    const std::string longest(qz::kMaxLineBytes, 'x');
    const std::string over(qz::kMaxLineBytes + 1, 'y');
    std::vector<Read> reads = ReadAll(longest + "\r\n" + over + "\n" + over + "\r\nend\n");
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[0], (Read{qz::LineReader::kLine, longest}));
    EXPECT_EQ(reads[1].first, qz::LineReader::kTooLong);
    EXPECT_EQ(reads[1].second, std::string(qz::kMaxLineBytes, 'y'));
    EXPECT_EQ(reads[2].first, qz::LineReader::kTooLong);
    EXPECT_EQ(reads[3], (Read{qz::LineReader::kLine, "end"}));
}

TEST(LineReader, ReportsZeroBytes) {
    std::vector<Read> reads = ReadAll(std::string("a\0b\nc\n", 6));
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].first, qz::LineReader::kHasNul);
    EXPECT_EQ(reads[1], (Read{qz::LineReader::kLine, "c"}));
}

std::vector<std::string> ReadPieces(const std::string& bytes, size_t maxBytes,
                                    qz::LongLines split = qz::LongLines::kSplit) {
    qztest::TempDir dir;
    qztest::WriteFile(dir.file("in.txt"), bytes);
    qz::LineReader reader(dir.file("in.txt"), maxBytes, split);
    EXPECT_TRUE(reader.ok());
    std::vector<std::string> pieces;
    std::string line;
    for (qz::LineReader::Result r; (r = reader.Next(line)) != qz::LineReader::kEnd;) {
        EXPECT_EQ(r, qz::LineReader::kLine);
        pieces.push_back(line);
    }
    return pieces;
}

// The index's own text files keep the piece rules their readers were written
// for: a long line comes as several, a zero byte ends a piece's content.
TEST(LineReader, SplitsLongLinesIntoPieces) {
    using Pieces = std::vector<std::string>;
    struct Case {
        std::string bytes;
        Pieces pieces;
    } cases[] = {
        {"ab\r\ncd", {"ab", "cd"}},
        {"abcdefghij\nk\n", {"abcd", "efgh", "ij", "k"}},
        {"abcd\n", {"abcd", ""}},                   // the line end fills a piece of its own
        {"abc\r\n", {"abc", ""}},                  // "\r" cut at a piece's end
        {std::string("a\0b\nc\n", 6), {"a", "c"}},  // cut at the zero byte
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadPieces(c.bytes, 5), c.pieces) << c.bytes;
        // The same text in memory gives the same pieces.
        qz::TextPieces inMemory(c.bytes, 5);
        Pieces pieces;
        for (std::string_view piece; inMemory.Next(piece);) pieces.emplace_back(piece);
        EXPECT_EQ(pieces, c.pieces) << c.bytes;
    }
}

// GBK text files read in pieces (sentences, table sources): a piece that
// fills up ends before a two-byte character it would cut, which then begins
// the next piece.
TEST(LineReader, SplitsGbkLinesBetweenCharacters) {
    using Pieces = std::vector<std::string>;
    struct Case {
        std::string bytes;
        Pieces pieces;
    } cases[] = {
        {"a\xB0\xA1\xB0\xA1" "b\n", {"a\xB0\xA1", "\xB0\xA1" "b"}},
        {"\xB0\xA1\xB0\xA1\xB0\xA1\n", {"\xB0\xA1\xB0\xA1", "\xB0\xA1"}},
        {"abc\x81\x40" "d\n", {"abc", "\x81\x40" "d"}},
        {"abc\x81\n", {"abc", "\x81"}},  // a lead byte at a full piece's end always waits
        {"\xB0\xA1\xB0\xA1\n", {"\xB0\xA1\xB0\xA1", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadPieces(c.bytes, 5, qz::LongLines::kSplitGbk), c.pieces) << c.bytes;
    // kSplit cuts where the piece is full.
    EXPECT_EQ(ReadPieces("a\xB0\xA1\xB0\xA1" "b\n", 5), (Pieces{"a\xB0\xA1\xB0", "\xA1" "b"}));
}

// A reader of a small file holds a buffer of the file's length: a file that
// grows after the reader opened it is still read to its end, its lines whole
// across the buffer's refills.
TEST(LineReader, ReadsAFileThatGrowsAfterItOpened) {
    qztest::TempDir dir;
    const std::string path = dir.file("in.txt");
    qztest::WriteFile(path, "ab\nc");
    struct Case {
        qz::LongLines longLines;
        std::vector<std::string> lines;
    } cases[] = {
        {qz::LongLines::kRefuse, {"ab", "cd", std::string(300, 'x'), "end"}},
        {qz::LongLines::kSplit, {"ab", "cd", std::string(99, 'x'), std::string(99, 'x'), std::string(99, 'x'),
                                 std::string(3, 'x'), "end"}},
    };
    for (const Case& c : cases) {
        qztest::WriteFile(path, "ab\nc");
        qz::LineReader reader(path, c.longLines == qz::LongLines::kRefuse ? qz::kMaxLineBytes : 100, c.longLines);
        qztest::WriteFile(path, "ab\ncd\n" + std::string(300, 'x') + "\nend\n");
        std::vector<std::string> lines;
        std::string line;
        for (qz::LineReader::Result r; (r = reader.Next(line)) != qz::LineReader::kEnd;) {
            EXPECT_EQ(r, qz::LineReader::kLine);
            lines.push_back(line);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(LineReader, OwnedFileThatCannotOpenIsNotOk) {
    qztest::TempDir dir;
    qz::LineReader reader(dir.file("missing.txt"), 16, qz::LongLines::kSplit);
    EXPECT_FALSE(reader.ok());
    std::string line;
    EXPECT_EQ(reader.Next(line), qz::LineReader::kEnd);
}

}  // namespace
