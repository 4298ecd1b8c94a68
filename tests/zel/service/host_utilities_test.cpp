/*
 * Tests the library's host-side helpers through their exported functions. GetLocalInfo splits a
 * sectioned rule file into one temporary file per section and records each with its section name
 * and target path. The other tests cover WriteToFile, GetStructInfo, PrintLog between _Lock and
 * _Unlock, the print helpers, SetWorkingPath with TestNGram, and the base64 decoder and number
 * reader. Texts are passed as writable char buffers made by Writable.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/posix_regex.h"
#include "support/test_support.h"
#include "writable_text.h"
#include "zel/lattice/error_msg.h"
#include "zel/models/ngram_builder.h"
#include "zel/service/start_state.h"
#include "zellib.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;
using Targets = std::map<std::string, std::string>;

using zeltest::Writable;

TEST(SectionedFiles, SectionsGoToTheirOwnFilesWithTheLastTreeLine) {
    qztest::TempDir dir;
    // 1,500 bytes, longer than one read piece: it comes back as a 1,023-byte line and a 477-byte
    // line.
    const std::string longLine(1500, 'x');
    // CRLF endings, comment lines opened by "//" and "--", a line before any section, and two "^"
    // tree lines in NP: only section lines reach the section files, with LF endings.
    qztest::WriteFile(dir.file("rules.txt"),
                      "// comment\r\nbefore any section\r\n#NP\r\nline1\r\n^(tree one)\r\n-- comment\r\nline2\r\n"
                      "^(tree two)\r\n#VP\r\nv1\r\n" + longLine + "\n");
    std::vector<char> folder = Writable(dir.path()), file = Writable("rules.txt"), name = Writable("Gram");
    Files files;
    Targets targets;
    ASSERT_TRUE(GetLocalInfo(folder.data(), files, file.data(), name.data(), targets));
    const std::string np = dir.file("Tmp_NP"), vp = dir.file("Tmp_VP");
    // Each temporary file is paired with its section name, and mapped to its target, the folder's
    // name joined with "_" and the section.
    EXPECT_EQ(files, (Files{{np, "NP"}, {vp, "VP"}}));
    EXPECT_EQ(targets, (Targets{{np, dir.file("Gram_NP")}, {vp, dir.file("Gram_VP")}}));
    EXPECT_EQ(qztest::ReadFile(np), "line1\n^(tree one)\nline2\n^(tree two)\n");
    // The tree file holds only the last tree line of NP, without its caret; VP has no tree line,
    // so it gets no tree file.
    EXPECT_EQ(qztest::ReadFile(dir.file("Gram_NP_Tree")), "(tree two)");
    // Lines are read in pieces of at most 1,023 bytes.
    EXPECT_EQ(qztest::ReadFile(vp), "v1\n" + std::string(1023, 'x') + "\n" + std::string(477, 'x') + "\n");
    EXPECT_EQ(access(dir.file("Gram_VP_Tree").c_str(), F_OK), -1);
}

TEST(SectionedFiles, UnreadableAndUnwritableFilesFail) {
    qztest::TempDir dir;
    std::vector<char> folder = Writable(dir.path()), file = Writable("none.txt"), name = Writable("G");
    Files files;
    Targets targets;
    EXPECT_FALSE(GetLocalInfo(folder.data(), files, file.data(), name.data(), targets));
    // The failure leaves a message naming the full path it could not open.
    EXPECT_NE(std::string(zel::MessageLog()).find("Error Open " + dir.file("none.txt")), std::string::npos);

    std::vector<char> missing = Writable(dir.file("no/such"));
    std::vector<char> kind = Writable("NP");
    std::vector<std::string> lines = {"a"};
    EXPECT_FALSE(WriteToFile(missing.data(), name.data(), kind.data(), lines, files, targets));
    EXPECT_EQ(files.size(), 1u);  // recorded before the write
}

TEST(SectionedFiles, StructInfoIsTheFirstLine) {
    qztest::TempDir dir;
    qztest::WriteFile(dir.file("s.txt"), "first line\r\nsecond\n");
    std::string text = "stale";
    // The first line comes back without its CRLF.
    GetStructInfo(dir.file("s.txt"), text);
    EXPECT_EQ(text, "first line");
    // A missing file empties the text rather than leaving "stale".
    GetStructInfo(dir.file("none.txt"), text);
    EXPECT_EQ(text, "");
}

TEST(HostUtilities, PrintLogEntryFormat) {
    qztest::TempDir dir;
    std::vector<char> text = Writable("hello"), tag = Writable("TAG");
    zel::g_szLogFile.clear();
    PrintLog(text.data(), tag.data());  // no log file named: nothing
    zel::g_szLogFile = dir.file("log.txt");
    _Lock();  // the lock is free again after _Unlock
    _Unlock();
    // The two calls give two entries in turn, so the file is appended to rather than rewritten.
    PrintLog(text.data(), tag.data());
    PrintLog(text.data(), tag.data());
    zel::g_szLogFile.clear();
    // asctime's form: "Fri Dec 11 00:00:27 2026\n" (the day padded with a blank).
    const std::string entry =
        "#<TAG>\t[A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\nhello\n";
    EXPECT_TRUE(qztest::MatchesWhole(qztest::ReadFile(dir.file("log.txt")), entry + entry))
        << qztest::ReadFile(dir.file("log.txt"));
}

TEST(HostUtilities, Prints) {
    std::vector<char> text = Writable("count");
    testing::internal::CaptureStdout();
    // DBPrint writes the text, then the number in angle brackets; PrintMsg writes its two texts
    // and a time, each followed by a tab except the time.
    DBPrint(text.data(), 12);
    PrintMsg("a", "b");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(qztest::MatchesWhole(out, "count<12>\na\tb\t[A-Z][a-z]{2} .* [0-9]{4}\n")) << out;
}

TEST(HostUtilities, WorkingPathAndTestModel) {
    qztest::TempDir dir;
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // The process's current folder moves here, so the relative "probe.txt" lands in dir; it is set
    // back at the end so later tests keep their folder.
    SetWorkingPath(dir.path().c_str());
    qztest::WriteFile("probe.txt", "here");
    EXPECT_EQ(qztest::ReadFile(dir.file("probe.txt")), "here");

    // Without the test model nothing is loaded or printed.
    testing::internal::CaptureStdout();
    TestNGram();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const std::string data = qztest::DataDir() + "/ngram/";
    // Without a drive, these backslash names are plain file names in the current folder set above,
    // which is where TestNGram finds the model.
    ASSERT_TRUE(zel::CreateIdx(data + "chars.txt", data + "plain.txt", "d:\\tmp\\testlm\\test.idx",
                               "d:\\tmp\\testlm\\test.dat", zel::NgramBuildMode::Plain, 0));
    testing::internal::CaptureStdout();
    TestNGram();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "L Init Done!\n");
    SetWorkingPath(before);
}

TEST(HostUtilities, ExportedDecoderAndNumberReader) {
    int count = 0;
    // CR and LF are skipped: "TWFu" decodes to "Man" and "TQ==" to "M", and count holds the 4
    // bytes made.
    EXPECT_EQ(CBase64().Decode("TWFu\r\nTQ==", 10, count), "ManM");
    EXPECT_EQ(count, 4);
    unsigned char bytes[4] = {0, 0, 1, 44};
    // The bytes are read most significant first: 1 × 256 + 44 = 300.
    EXPECT_EQ(get_unsigned_int(bytes), 300u);
}

}  // namespace
