// The input thread over its two line formats, and the word form of its
// document writer.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "qav/fulltext/build/input_reader.h"
#include "support/test_support.h"

namespace qav::bm {
namespace {

using ThreadBody = void (*)(CThreadInfoBM&);

// The files an input thread wrote for group 0 from one input file, with
// the group's document count, under their names.
std::map<std::string, std::string> RunThread(ThreadBody body, const std::string& input, bool wordTexts = false) {
    qztest::TempDir dir;
    CConfig config;
    config.m_FileInfo.Data = dir.file("Data");
    config.m_FileInfo.Unit = dir.file("Unit");
    config.m_FileInfo.OrgDat = dir.file("Org.dat");
    config.m_Field = {"title", "abstract"};
    config.m_DocInfo = {"id"};
    config.m_DocIDName = "id";
    qztest::WriteFile(dir.file("input.txt"), input);
    CHashTableBM table(64);
    CThreadInfoBM thread{&table, {dir.file("input.txt")}, 0, &config, false, wordTexts, {}};
    testing::internal::CaptureStdout();
    body(thread);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(thread.ok) << log;
    std::map<std::string, std::string> files{{"documents", std::to_string(table.m_nDocNum)}};
    for (const char* name : {"Data_0", "Unit_0", "Data_0.ori", "Data_0.orx", "Data_0.pid"})
        files[name] = qztest::ReadFile(dir.file(name));
    return files;
}

// Two documents; the first has a field "note" that is not configured.
const char kTabInput[] =
    "#Global id=D1\n#Group name=title\nItem:full text search\n#Group name=note\nItem:dropped words\n"
    "#Group name=abstract\nItem:an index/n of words\nItem:second line\nTable\n"
    "#Global id=D2\n#Group name=abstract\nItem:another document\nTable\n";
const char kAngleInput[] =
    "<#>id=D1\n<p>title\nfull text search\n</p>\n<p>note\ndropped words\n</p>\n"
    "<p>abstract\nan index/n of words\nsecond line\n</p>\n</#>\n"
    "<#>id=D2\n<p>abstract\nanother document\n</p>\n</#>\n";

TEST(InputFormats, TheAngleBracketFormatBuildsWhatTheTabFormatBuilds) {
    const auto tab = RunThread(ProcessSubThreadTAB, kTabInput);
    EXPECT_EQ(tab.at("documents"), "2");
    EXPECT_EQ(tab.at("Data_0.ori"), "fulltextsearchanindex/nofwords<br/>secondlineanotherdocument");
    EXPECT_EQ(tab.at("Data_0.pid"), "D1 0\nD2 30\n");
    EXPECT_EQ(RunThread(ProcessSubThreadXML, kAngleInput), tab);

    // Without the unknown field both angle readers read alike; with it,
    // ProcessSubThread keeps "title" selected and takes its text in.
    std::string known = kAngleInput;
    known.erase(known.find("<p>note"), std::string("<p>note\ndropped words\n</p>\n").size());
    EXPECT_EQ(RunThread(ProcessSubThread, known), tab);
    EXPECT_EQ(RunThread(ProcessSubThread, kAngleInput).at("Data_0.ori").substr(0, 26), "fulltextsearchdroppedwords");
}

TEST(InputFormats, TextAfterTheLastFieldAndAnUnclosedDocument) {
    // Text between "</p>" and "</#>" belongs to no field; a document that
    // its file ends without "</#>" is written with its pending field.
    const auto files = RunThread(ProcessSubThreadXML,
                                 "<#>id=D1\n<p>title\nkept\n</p>\nstray\n</#>\n<#>id=D2\n<p>title\nlast\n");
    EXPECT_EQ(files.at("Data_0.ori"), "keptlast");
    EXPECT_EQ(files.at("documents"), "2");
}

TEST(InputFormats, Write2DocInfoBakWritesTheWordsOfTheFields) {
    const auto lines = RunThread(ProcessSubThreadTAB, kTabInput);
    const auto words = RunThread(ProcessSubThreadTAB, kTabInput, true);
    EXPECT_EQ(words.at("Data_0.ori"), "fulltextsearchanindexofwordssecondlineanotherdocument");
    for (const char* same : {"Data_0", "Unit_0", "documents"}) EXPECT_EQ(words.at(same), lines.at(same)) << same;
    EXPECT_EQ(words.at("Data_0.orx").size(), lines.at("Data_0.orx").size());
    EXPECT_NE(words.at("Data_0.orx"), lines.at("Data_0.orx"));  // shorter texts, other lengths
}

TEST(InputFormats, Add2DocCountsWordsIntoAFieldsTermFrequencies) {
    std::map<std::string, uint32_t> tf{{"a", 2}};
    Add2Doc({"a", "b", "a"}, tf);
    EXPECT_EQ(tf, (std::map<std::string, uint32_t>{{"a", 4}, {"b", 1}}));
}

TEST(FieldWordsText, JoinsTheWordsAndStopsBeforeTheWordThatPassesTheLimit) {
    EXPECT_EQ(FieldWordsText({{"a/n b\tc", "2020/m"}, {"d//x"}}), "abc2020d/");
    // Sixty words of 2,000 bytes: the 52nd would pass 102,400 bytes.
    std::string line;
    for (int i = 0; i < 60; ++i) line += std::string(2000, static_cast<char>('a' + i % 26)) + " ";
    const std::string cut = FieldWordsText({{line, "c"}});
    EXPECT_EQ(cut.size(), 102000u);
    EXPECT_EQ(cut.back(), 'a' + 50 % 26);
    EXPECT_EQ(FieldWordsText({}), "");
}

}  // namespace
}  // namespace qav::bm
