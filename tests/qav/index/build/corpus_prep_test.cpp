/*
 * Tests the stage that turns a list of GBK corpus files into the index directory's text files:
 * CreatePreFiles writes numbered Data_N.txt files, a List.txt naming each with its detected kind,
 * and Org.txt, DocInfo.txt and SentInfo.txt describing documents and tagged sentences. The fixture
 * writes the inputs into a temporary folder, runs the stage with stdout captured so log lines can
 * be matched, and keeps the CorpusSummary counters. The tests compare runs on one and several
 * threads, and cover failures, dropped lines, the corpus size limit, document boundaries and
 * DetectFileType's classification.
 */
#include "qav/index/build/corpus_prep.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "qav/index/base/config.h"
#include "support/test_support.h"

namespace {

using qztest::Gbk;
using qztest::ReadFile;

class CorpusPrepTest : public ::testing::Test {
protected:
    // Writes the corpus files (GBK) and a list naming them, then prepares.
    bool Prepare(const std::vector<std::string>& utf8Files, const std::string& listHead = "") {
        // The head lets a test put lines before the file paths; in the first test none of them
        // shows up as a data file.
        std::string list = listHead;
        for (size_t i = 0; i < utf8Files.size(); ++i) {
            // Inputs are named c0.txt, c1.txt and so on, which the log checks then quote.
            std::string path = dir_.file("c" + std::to_string(i) + ".txt");
            qztest::WriteFile(path, Gbk(utf8Files[i]));
            list += path + "\n";
        }
        qztest::WriteFile(dir_.file("list.txt"), list);
        // Each call rewrites the inputs and the list, so one fixture can prepare several corpora
        // in turn.
        return Run();
    }

    bool Run(int threads = 1) {
        // Every Run pairs a capture with a read-back, so log_ holds only this run's output.
        testing::internal::CaptureStdout();
        // The output List.txt differs from the input list.txt only in case, so they are separate
        // files only on a case-sensitive file system.
        bool ok = qav::CreatePreFiles(dir_.path(), dir_.file("list.txt"), dir_.file("List.txt"), dir_.file("Org.txt"),
                                 dir_.file("DocInfo.txt"), dir_.file("SentInfo.txt"), &summary_, threads);
        log_ = testing::internal::GetCapturedStdout();
        return ok;
    }

    // Outputs are GBK; converting them back lets the expectations be written in UTF-8.
    std::string Out(const std::string& name) { return qztest::Utf8(ReadFile(dir_.file(name))); }

    qztest::TempDir dir_;
    std::string log_;
    qav::CorpusSummary summary_;
};

TEST_F(CorpusPrepTest, WritesTheTextFilesOfTheIndexDirectory) {
    ASSERT_TRUE(Prepare({"#Global title=A;year=2020\n"
                         "我/r 爱/v\r\n"
                         "Item:x/n\n"
                         "Doc B\n"
                         "#Global k=v\n"
                         "POS=NN\n"
                         "Item:y/n\n"
                         "#Group=VP\n"
                         "Item:z/n\n",
                         "[IP [NP [中国 NR]] [VP [发展 VV]]]\n\n"},
                        "# comment\n-x\n y\n\\z\n\n"));
    const std::string d = dir_.path();
    // Each listed data file carries its kind: the plain tagged file gets 0, the bracketed tree
    // file gets 1.
    EXPECT_EQ(Out("List.txt"), d + "/Data_0.txt\t0\n" + d + "/Data_1.txt\t1\n");
    // The "#Group=VP" line puts a separator sentence at number 3; the "Item:" prefix and the CR
    // are stripped from their lines.
    EXPECT_EQ(Out("Data_0.txt"), "0\t我/r 爱/v\n1\tx/n\n2\ty/n\n3\t齄\n4\tz/n\n");
    // Line numbers go on across files; an empty line is a sentence.
    EXPECT_EQ(Out("Data_1.txt"), "5\t[IP [NP [中国 NR]] [VP [发展 VV]]]\n6\t\n");
    // A document ended by a "Doc " line keeps its empty name; one ended by the
    // end of its file without a name is named after the documents met.
    EXPECT_EQ(Out("Org.txt"), "#0\t2\nT:\nEx:\n#2\t5\nT:B\nEx:\n#5\t7\nT:Doc_1\nEx:\n");
    // The "#Global" value is split at ';' into one item per line; the third document had no
    // "#Global", so only its header is written.
    EXPECT_EQ(Out("DocInfo.txt"), "#0\ntitle=A\nyear=2020\n#1\nk=v\n#2\n");
    // Only Item lines are listed, as sentence, document and tag: x has no POS line before it and
    // gets "text", y takes NN from "POS=NN", z takes VP from "#Group=VP".
    EXPECT_EQ(Out("SentInfo.txt"), "1\t0\ttext\n2\t1\tNN\n4\t1\tVP\n");
    EXPECT_NE(log_.find("  [DetectFileType] " + d + "/c1.txt : 1/1 tree lines (100%) -> type=1\n"), std::string::npos);
}

// Files prepared side by side number their sentences and documents on from
// the files before them, and everything comes out in the order of the list,
// as with one thread.
TEST_F(CorpusPrepTest, FilesPreparedSideBySideComeOutInListOrder) {
    // File 2 is empty and file 3 holds a line one byte past the 102400-byte limit, which
    // summary_.tooLong counts.
    const std::vector<std::string> corpus = {
        "s0\nDoc A\n#Global a=1\nItem:x\ns1\n",
        "Doc B\nDoc C\n#Group=VP\nItem:y\n",
        "",
        "t0\n" + std::string(102401, 'y') + "\nDoc D\n#Global d=4\nPOS=NN\nItem:z\n",
        "u0\nu1\n",
    };
    const std::vector<std::string> outputs = {"List.txt", "Data_0.txt", "Data_1.txt", "Data_2.txt",
                                              "Data_3.txt", "Data_4.txt", "Org.txt", "DocInfo.txt", "SentInfo.txt"};
    ASSERT_TRUE(Prepare(corpus));
    std::vector<std::string> oneThread;
    for (const std::string& name : outputs) oneThread.push_back(Out(name));
    const std::string oneThreadLog = log_;
    // "Doc B" followed straight by "Doc C" opens no entry, so the entry from 3 to 5 is named C;
    // the end of a file closes its document, and t0 forms an unnamed document that "Doc D" ends.
    EXPECT_EQ(oneThread[6], "#0\t1\nT:\nEx:\n#1\t3\nT:A\nEx:\n#3\t5\nT:C\nEx:\n#5\t6\nT:\nEx:\n"
                            "#6\t7\nT:D\nEx:\n#7\t9\nT:Doc_4\nEx:\n");
    // Document numbers count entries in Org.txt: sentence 1 is in A (1), 4 in C (2), and 6 in D
    // (4).
    EXPECT_EQ(oneThread[8], "1\t1\ttext\n4\t2\tVP\n6\t4\tNN\n");
    for (int threads : {2, 8}) {
        // Cleared so the counts checked below come from this run alone.
        summary_ = {};
        ASSERT_TRUE(Run(threads));
        for (size_t i = 0; i < outputs.size(); ++i) EXPECT_EQ(Out(outputs[i]), oneThread[i]) << outputs[i];
        // The log must match too, so per-file messages come out in list order whatever the thread
        // count.
        EXPECT_EQ(log_, oneThreadLog);
        EXPECT_EQ(summary_.readFiles, 5);
        // 17 is every line read, with the control lines and the dropped long line included: 5 + 4
        // + 0 + 6 + 2.
        EXPECT_EQ(summary_.lines, 17);
        EXPECT_EQ(summary_.tooLong, 1);
    }
}

// A file that fails stops the preparation there: nothing of the files after
// it is said or left behind, though they were prepared beside it.
TEST_F(CorpusPrepTest, AFailedFileEndsThePreparationWhereItStands) {
    // The first run succeeds and leaves outputs behind; c1 is then rewritten with a second line
    // the stage rejects as not GBK.
    ASSERT_TRUE(Prepare({"a\nb\n", "c\n", "d\n"}));
    qztest::WriteFile(dir_.file("c1.txt"), "c\n\x81\n");
    for (int threads : {1, 4}) {
        // Removing Data_2 means any copy found later must have been written by this run.
        std::remove(dir_.file("Data_2.txt").c_str());
        summary_ = {};
        ASSERT_FALSE(Run(threads));
        EXPECT_NE(log_.find("Error: " + dir_.file("c1.txt") + " line 2 is not GBK text (byte 1)"), std::string::npos)
            << log_;
        EXPECT_EQ(log_.find(dir_.file("c2.txt")), std::string::npos) << log_;
        // c1's line before the bad one is kept, numbered 2 after c0's two sentences.
        EXPECT_EQ(Out("Data_1.txt"), "2\tc\n");
        EXPECT_FALSE(std::filesystem::exists(dir_.file("Data_2.txt"))) << threads;
        EXPECT_EQ(summary_.readFiles, 1);
        // readFiles counts only c0, while lines covers c0's two lines and both of c1's.
        EXPECT_EQ(summary_.lines, 4);
    }
}

TEST_F(CorpusPrepTest, DocumentBoundaries) {
    struct Case {
        const char* corpus;
        const char* org;
    };
    // With no Doc line the whole file is one generated-name document; a Doc line with no sentences
    // after it opens no entry, so a lone "Doc A" gives an empty table.
    const Case cases[] = {
        {"s1\ns2\n", "#0\t2\nT:Doc_0\nEx:\n"},
        {"s1\nDoc A\ns2\n", "#0\t1\nT:\nEx:\n#1\t2\nT:A\nEx:\n"},
        {"Doc A\nDoc B\ns1\ns2\n", "#0\t2\nT:B\nEx:\n"},
        {"Doc A\n", ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Prepare({c.corpus}));
        EXPECT_EQ(Out("Org.txt"), c.org) << c.corpus;
    }
}

TEST_F(CorpusPrepTest, UnreadableLinesAreReportedAndSkipped) {
    const std::string longest(102400, 'x');
    const std::string over(102401, 'y');
    // 102400 bytes is the longest line kept; the dropped line leaves no gap, so the 102400-byte
    // line is numbered 1.
    ASSERT_TRUE(Prepare({"a\n" + over + "\n" + longest + "\nb\n"}));
    EXPECT_EQ(Out("Data_0.txt"), "0\ta\n1\t" + longest + "\n2\tb\n");
    EXPECT_NE(log_.find("Warning: " + dir_.file("c0.txt") + " line 2 dropped: longer than 102400 bytes\n"),
              std::string::npos)
        << log_;

    // The explicit length keeps the zero byte that a C string would end at.
    qztest::WriteFile(dir_.file("c0.txt"), std::string("a\n\0b\nc\n", 7));
    ASSERT_TRUE(Run());
    EXPECT_EQ(Out("Data_0.txt"), "0\ta\n1\tc\n");
    EXPECT_NE(log_.find("Warning: " + dir_.file("c0.txt") + " line 2 dropped: it holds a zero byte\n"),
              std::string::npos)
        << log_;
}

TEST_F(CorpusPrepTest, CorpusSizeLimit) {
    const std::string path = dir_.file("big.txt");
    // A listed file that cannot be opened adds nothing to the size.
    qztest::WriteFile(dir_.file("list.txt"), path + "\n" + dir_.file("missing.txt") + "\n");
    const std::string list_path = dir_.file("no/List.txt");  // stops the run right after the size check
    // The size check accepts exactly 1073741824 bytes and fails at one byte more.
    for (off_t size : {off_t{1073741824}, off_t{1073741825}}) {
        int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);  // sparse: takes no disk space
        close(fd);
        // g_nCorpusSize is a global, so it is reset before each call.
        qav::g_nCorpusSize = 0;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(qav::CreatePreFiles(dir_.path(), dir_.file("list.txt"), list_path, dir_.file("Org.txt"),
                                    dir_.file("DocInfo.txt"), dir_.file("SentInfo.txt")));
        const std::string log = testing::internal::GetCapturedStdout();
        if (size == 1073741824) {
            EXPECT_EQ(qav::g_nCorpusSize, 1073741824);
            EXPECT_EQ(log, "Create or open " + list_path + " error\n");
        } else {
            // On the failing size the global stays 0 instead of taking the over-limit total.
            EXPECT_EQ(qav::g_nCorpusSize, 0);
            EXPECT_EQ(log, "Error: total corpus size (1073741825 bytes) exceeds limit (1073741824 bytes)\n");
        }
    }
}

// A relative path of the list is taken from the working folder, which the
// message then names: a list written beside its files fails from elsewhere.
// A list that cannot be opened, or names no file, ends the preparation
// with a message: the next stage would fail without saying why.
TEST_F(CorpusPrepTest, AListOfNoFileFailsTheRunSayingSo) {
    const struct {
        std::string list;  // "<none>": no list file
        std::string message;
    } cases[] = {
        {"", "Error: the corpus list " + dir_.file("list.txt") + " names no corpus file\n"},
        {"# only a comment\n\n", "Error: the corpus list " + dir_.file("list.txt") + " names no corpus file\n"},
        {"<none>", "Error open " + dir_.file("list.txt") + "\n"},
    };
    for (const auto& c : cases) {
        std::remove(dir_.file("list.txt").c_str());
        if (c.list != "<none>") qztest::WriteFile(dir_.file("list.txt"), c.list);
        EXPECT_FALSE(Run()) << c.list;
        EXPECT_EQ(c.message, log_) << c.list;
    }
}

TEST_F(CorpusPrepTest, MissingCorpusFileFailsTheRun) {
    const std::string here = std::filesystem::current_path().string();
    // The relative name takes the temporary folder's name, so no file of that name exists in the
    // working folder.
    const std::string relative = "missing-" + std::filesystem::path(dir_.path()).filename().string() + ".txt";
    struct Case {
        std::string listed, log;
    } cases[] = {
        {dir_.file("missing.txt"), "Error open " + dir_.file("missing.txt") + "\n"},
        {relative, "Error open " + relative + "\n  (a relative path of the corpus list is taken from the working folder " +
                       here + ")\n"},
    };
    for (const Case& c : cases) {
        qztest::WriteFile(dir_.file("list.txt"), c.listed + "\n");
        EXPECT_FALSE(Run());
        EXPECT_NE(log_.find(c.log), std::string::npos) << log_;
    }
}

TEST_F(CorpusPrepTest, FileKindFromItsLines) {
    const std::string round = "(IP (NP (NR 中国)) (VP (VV 发展)))\n";
    const std::string square = "[IP [NP [中国 NR]] [VP [发展 VV]]]\n";
    auto lines = [](int n, const std::string& line) {
        std::string text;
        for (int i = 0; i < n; ++i) text += line;
        return text;
    };
    struct Case {
        std::string corpus;
        int kind, tree_lines, considered;
    };
    // Half the considered lines being trees is enough (5 of 10 gives kind 2, 4 of 10 gives 0); a
    // bracket line like "[IP [/w x] y] z]" does not count as a tree line.
    const Case cases[] = {
        {lines(5, round) + lines(5, "我/r\n"), 2, 5, 10},
        {lines(4, round) + lines(6, "我/r\n"), 0, 4, 10},
        {lines(5, square) + lines(5, "[IP [/w x] y] z]\n"), 1, 5, 10},
        // Control lines, group separators and empty items are not considered.
        {"Doc a\n#Global x\n#Group=v\npos=n\nPOS=n\nPos=n\n\nItem:\n齄\n" + square, 1, 1, 1},
        {"Item:" + square + "a\n", 1, 1, 2},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        qztest::WriteFile(dir_.file("k.txt"), Gbk(c.corpus));
        // Starting at -1 shows that DetectFileType writes both outputs, including for an empty
        // file.
        int tree_lines = -1, considered = -1;
        EXPECT_EQ(qav::DetectFileType(dir_.file("k.txt"), tree_lines, considered), c.kind) << c.corpus;
        EXPECT_EQ(tree_lines, c.tree_lines) << c.corpus;
        EXPECT_EQ(considered, c.considered) << c.corpus;
    }
}

TEST_F(CorpusPrepTest, DetectionLooksAtTheFirst2000ConsideredLines) {
    std::string text;
    // 2000 tagged lines come first, so the 3000 tree lines after them are never looked at and the
    // kind stays 0.
    for (int i = 0; i < 2000; ++i) text += "a/b\n";
    for (int i = 0; i < 3000; ++i) text += "[IP [NP [x NR]] [VP [y VV]]]\n";
    qztest::WriteFile(dir_.file("k.txt"), text);
    int tree_lines = 0, considered = 0;
    EXPECT_EQ(qav::DetectFileType(dir_.file("k.txt"), tree_lines, considered), 0);
    EXPECT_EQ(considered, 2000);
}

}  // namespace
