/*
 * Checks each text line the index writes against its exact bytes, the parsers of list and
 * identifier lines against what they take or refuse, and the builders of numbered file paths.
 * Writers and parsers are tested apart, on literal strings. The numbers ParseIdLine returns are
 * also compared with atoll on each field's first 32 bytes, so any change to how it reads numbers
 * shows up here.
 */
#include "qav/index/format/index_text_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qav/index/format/index_files.h"

namespace {

// Each formatter separates its fields by tabs and ends with a newline; OrgLines gives a '#' line
// with both numbers, then "T:" with the name, then an empty "Ex:" line.
TEST(IndexTextLines, Formats) {
    EXPECT_EQ(qav::ListLine("/idx/Data_0.txt", 1), "/idx/Data_0.txt\t1\n");
    EXPECT_EQ(qav::OrgLines(0, 3, "Doc_0"), "#0\t3\nT:Doc_0\nEx:\n");
    EXPECT_EQ(qav::DocInfoHeaderLine(2), "#2\n");
    EXPECT_EQ(qav::IdLine(8589935104LL, 17), "8589935104\t17\n");
    EXPECT_EQ(qav::CountLine("|", 5), "|\t5\n");
}

// Appended to what the buffer holds, numbers as std::to_string writes them.
TEST(IndexTextLines, AppendedLines) {
    std::string text = "x";
    qav::AppendDataTextLine(text, 17, "a/b c/d");
    qav::AppendSentInfoTextLine(text, 12, 3, "NP");
    // The smallest int64 is written as -9223372036854775807 - 1 because 9223372036854775808 does
    // not fit a long long literal; an empty text still leaves its tab before the newline.
    qav::AppendDataTextLine(text, -9223372036854775807LL - 1, "");
    qav::AppendSentInfoTextLine(text, 9223372036854775807LL, 0, "");
    EXPECT_EQ(text, "x17\ta/b c/d\n12\t3\tNP\n-9223372036854775808\t\n9223372036854775807\t0\t\n");
}

TEST(IndexTextLines, StripLineEnd) {
    const struct { std::string in, out; } cases[] = {
        {"a\r\n", "a"}, {"a\n", "a"}, {"a\r", "a"}, {"a\n\r", "a\n"}, {"a\r\r\n", "a\r"}, {"", ""}};
    // At most one line end is removed, "\r\n", "\n" or "\r": "a\n\r" loses only its "\r", and
    // "a\r\r\n" keeps one "\r".
    for (const auto& c : cases) {
        std::string line = c.in;
        qav::StripLineEnd(&line);
        EXPECT_EQ(line, c.out) << c.in;
    }
}

TEST(IndexTextLines, ParseListLine) {
    // A line with no tab is still taken, with kind -1; empty lines and lines starting with a
    // space, '#', '-' or '\\' are refused.
    const struct { std::string line; bool taken; std::string path; int kind; } cases[] = {
        {"/idx/Data_0.txt\t2", true, "/idx/Data_0.txt", 2},
        {"/idx/Data_1.txt", true, "/idx/Data_1.txt", -1},
        {"", false, "", 0},
        {" /idx/a\t0", false, "", 0},
        {"#x\t0", false, "", 0},
        {"-x\t0", false, "", 0},
        {"\\x\t0", false, "", 0},
    };
    for (const auto& c : cases) {
        std::string path;
        // Set to 99 first, so a parse that leaves kind untouched fails the comparison.
        int kind = 99;
        EXPECT_EQ(qav::ParseListLine(c.line, &path, &kind), c.taken) << c.line;
        if (!c.taken) continue;
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(kind, c.kind);
    }
}

TEST(IndexTextLines, ParseIdLine) {
    int64_t key = 0, line = 0;
    ASSERT_TRUE(qav::ParseIdLine("8589935104\t17", &key, &line));
    EXPECT_EQ(key, 8589935104LL);
    EXPECT_EQ(line, 17);
    // A space does not separate the fields; only a tab does.
    EXPECT_FALSE(qav::ParseIdLine("512 0", &key, &line));
    // Each number is read as atoll reads the first 32 bytes of its field.
    const struct {
        const char* line;
        int64_t key;
        int64_t lineNo;
    } cases[] = {
        {" \v+42x\t-7 tail", 42, -7},
        {"\t\t", 0, 0},
        {"-\t+", 0, 0},
        {"9223372036854775807\t9223372036854775808", INT64_MAX, INT64_MAX},
        {"-9223372036854775808\t-99999999999999999999", INT64_MIN, INT64_MIN},
        {"00000000000000000000000000000001234\t1", 1, 1},  // 31 zeros and a 1: the rest lies past 32 bytes
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(qav::ParseIdLine(c.line, &key, &line)) << c.line;
        EXPECT_EQ(c.key, key) << c.line;
        EXPECT_EQ(c.lineNo, line) << c.line;
        const std::string fields(c.line);
        const size_t tab = fields.find('\t');
        // min(tab, 32) caps the key field at 32 bytes even when the tab lies further on;
        // substr(tab + 1, 32) caps the second field the same way.
        EXPECT_EQ(std::atoll(fields.substr(0, std::min<size_t>(tab, 32)).c_str()), key) << c.line;
        EXPECT_EQ(std::atoll(fields.substr(tab + 1, 32).c_str()), line) << c.line;
    }
}

TEST(IndexFiles, NumberedPathsAndWarningFile) {
    // A numbered path is the base, '_', the number and the extension.
    EXPECT_EQ(qav::DatFilePath("/idx/Offset", 3), "/idx/Offset_3.dat");
    EXPECT_EQ(qav::IdFilePath("/idx/Info/Corpus", 2), "/idx/Info/Corpus_2.ID");
    EXPECT_EQ(qav::DataTextPath("/idx", 0), "/idx/Data_0.txt");
    // As the cases expect, the warning path is the folder followed by the data path's last
    // separator and name, kept as '/' or '\\'; a bare name gets a '/'.
    const struct { const char* data; const char* warning; } cases[] = {
        {"/idx/Data_0.txt", "/idx/Info/Data_0.txt"},
        {"C:\\idx\\Data_1.txt", "/idx/Info\\Data_1.txt"},
        {"Data_2.txt", "/idx/Info/Data_2.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(qav::WarningFilePath("/idx/Info", c.data), c.warning) << c.data;
}

}  // namespace
