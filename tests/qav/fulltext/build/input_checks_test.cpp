// Input the full-text builder cannot index as given is refused or cut with a
// message that names it, and a build that stops leaves no index behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "build_fixture.h"
#include "qav/fulltext/engine/bm_engine.h"
#include "qav/fulltext/format/bm_files.h"
#include "qav/fulltext/search/bm_search.h"

namespace qav::bm {
namespace {

using qav_bm_test::TestBuild;
using qav_bm_test::TestConfig;

const std::string kGood = "#Global id=A\n#Group name=title\nItem:" + qztest::Gbk("人") + " a\nTable\n";

TEST(InputChecks, RefusesInputItCannotIndex) {
    const struct {
        const char* name;
        std::vector<std::string> inputs;
        std::string extra, message;
    } cases[] = {
        {"UTF-8 text", {kGood, "#Global id=B\n#Group name=title\nItem:人 b\nTable\n"}, "",
         "input_1.txt line 3 is not GBK text, it reads as UTF-8; convert the file to GBK"},
        {"a lone lead byte", {"#Global id=B\n#Group name=title\nItem:x/n \x81\nTable\n"}, "",
         "input_0.txt line 3 is not GBK text (byte 10); convert the file to GBK"},
        {"the angle-bracket form", {kGood, "<#>id=X001;part=1\n<p>title\nsome text\n</p>\n</#>\n"}, "",
         "input_1.txt is in the angle-bracket form"},
        {"no document at all", {"Item:text without a document\n", "#Global id=C\n#Group name=other\nItem:c\nTable\n"},
         "", "Error: the listed files gave no document; nothing is built"},
        {"a stop-word device", {kGood}, ",\"StopWord\":\"/dev/zero\"",
         "stop-word file /dev/zero is not a regular file"},
    };
    for (const auto& c : cases) {
        TestBuild build;
        EXPECT_EQ(build.Run(TestConfig({"title"}, {"id"}, 2, c.extra), c.inputs), 0) << c.name;
        EXPECT_NE(build.log.find(c.message), std::string::npos) << c.name << "\n" << build.log;
        EXPECT_FALSE(std::filesystem::exists(build.index())) << c.name;
        EXPECT_FALSE(std::filesystem::exists(build.index() + ".building")) << c.name;
    }
}

TEST(InputChecks, NamesEachFileWithoutADocumentAndWhy) {
    TestBuild build;
    ASSERT_EQ(build.Run(TestConfig({"title"}, {"id"}, 1), {"", "#Global id=B\n#Group name=other\nItem:b\nTable\n"}),
              0);
    EXPECT_NE(build.log.find("input_0.txt gave no document: it has no \"#Global\" line\n"), std::string::npos)
        << build.log;
    EXPECT_NE(build.log.find("input_1.txt gave no document: it holds no text of a configured field (\"Field\")\n"),
              std::string::npos)
        << build.log;

    // Beside a file that gives documents, the empty one is a warning.
    TestBuild some;
    ASSERT_EQ(some.Run(TestConfig({"title"}, {"id"}, 1), {kGood, ""}), 1) << some.log;
    EXPECT_NE(some.log.find("Warning: "), std::string::npos) << some.log;
    EXPECT_NE(some.log.find("input_1.txt gave no document: it has no \"#Global\" line"), std::string::npos) << some.log;
}

// A stray "<#>" line among documents of the "#Global" form is skipped with
// the other stray lines, and the file's documents are built; only a file
// in the angle-bracket form as a whole is refused (above).
TEST(InputChecks, AStrayAngleBracketLineIsSkippedWithAWarning) {
    TestBuild build;
    const std::string stray = "#Global id=B\n<#>id=X001;part=1\n#Group name=title\nItem:b\nTable\n";
    ASSERT_EQ(build.Run(TestConfig({"title"}, {"id"}, 1), {kGood, stray}), 1) << build.log;
    EXPECT_NE(build.log.find("input_1.txt: 1 line(s) of no \"#Global\", \"#Group name=\", \"Item:\" or \"Table\" "
                             "form were skipped, the first line 2: \"<#>id=X001;part=1\"\n"),
              std::string::npos)
        << build.log;
    EXPECT_EQ(build.log.find("angle-bracket"), std::string::npos) << build.log;
    CBMEngine engine;
    ASSERT_TRUE(qav_bm_test::LoadFullTextEngine(engine, build.index()));
    EXPECT_EQ(static_cast<long long>(engine.m_pHashTable->m_nDocNum), 2);
}

// Lines of no known form are said once per file, the first shown with its
// control bytes escaped and its text in UTF-8; a file that is not GBK at all
// is refused for that alone, without a byte of it on the terminal.
TEST(InputChecks, SaysStrayLinesOnceAndReadably) {
    TestBuild stray;
    ASSERT_EQ(stray.Run(TestConfig({"title"}, {"id"}, 1),
                        {"note\x07" + qztest::Gbk("人") + "\n" + kGood + "#Group title\nmore\n"}),
              1)
        << stray.log;
    EXPECT_NE(stray.log.find("input_0.txt: 3 line(s) of no \"#Global\", \"#Group name=\", \"Item:\" or \"Table\" "
                             "form were skipped, the first line 1: \"note\\x07人\"\n"),
              std::string::npos)
        << stray.log;
    EXPECT_EQ(stray.log.find('\x07'), std::string::npos) << stray.log;

    const std::string binary("\x7F" "ELF\x81\x01\n\x00\x1B[2J\n", 13);
    TestBuild refused;
    EXPECT_EQ(refused.Run(TestConfig({"title"}, {"id"}, 1), {kGood, binary}), 0);
    EXPECT_NE(refused.log.find("Error: "), std::string::npos) << refused.log;
    EXPECT_NE(refused.log.find("input_1.txt line 1 is not GBK text"), std::string::npos) << refused.log;
    EXPECT_EQ(refused.log.find("Warning"), std::string::npos) << refused.log;
    for (const char raw : {'\x1B', '\x02', '\x00'}) EXPECT_EQ(refused.log.find(raw), std::string::npos) << refused.log;
}

TEST(InputChecks, WarnsOfSharedDocumentNamesWithTheirCount) {
    std::string input;
    for (int i = 0; i < 30; ++i) input += "#Global id=" + std::string(i < 25 ? "t1" : "u") + "\n#Group name=title\nItem:x\nTable\n";
    TestBuild build;
    ASSERT_EQ(build.Run(TestConfig({"title"}, {"id"}, 1), {input}), 1) << build.log;
    EXPECT_NE(build.log.find("Warning: 2 document names are each given to more than one document (30 documents; "
                             "\"t1\" to 25)"),
              std::string::npos)
        << build.log;
}

// Information past what an answer reads of a document's record is cut with
// a warning, and the document answers its name and the head of its value.
TEST(InputChecks, CutsDocumentInformationPastTheRecordSize) {
    const std::vector<std::string> fields = {"title", "f1", "f2", "f3", "f4"};
    const std::string note(102350, 'n');
    TestBuild build;
    ASSERT_EQ(build.Run(TestConfig(fields, {"id", "note"}, 1),
                        {"#Global id=big;note=" + note + "\n#Group name=title\nItem:x\nTable\n" + kGood}),
              1)
        << build.log;
    EXPECT_NE(build.log.find("Warning: the information of document \"big\" in "), std::string::npos) << build.log;

    CBMEngine engine;
    ASSERT_TRUE(qav_bm_test::LoadFullTextEngine(engine, build.index()));
    CBMEngine* const previous = g_pBMEngine;
    g_pBMEngine = &engine;
    CBMSearch search;
    CDocInfo doc;
    EXPECT_TRUE(search.DecodeDocument(engine.PidIdx().at("big"), &doc));
    g_pBMEngine = previous;
    EXPECT_EQ(doc.info["id"], "big");
    EXPECT_EQ(doc.info["note"], note.substr(0, kDocInfoRecordBytes - 2 * 4 - 12 * fields.size() - 3));
}

}  // namespace
}  // namespace qav::bm
