// The JSON answer over output rows made by hand, and saved result files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qav/index/engine/qav_engine.h"
#include "qav/search/qav_search.h"
#include "qav/search/saved_results.h"
#include "support/test_support.h"

namespace {

using qztest::Gbk;

class OutRetJSONTest : public testing::Test {
protected:
    // Each test starts from freshly initialised final rows.
    void SetUp() override { search_.m_FinalRect.FinalRectInit(100); }

    // Adds rows in the given order; for context answers the count is -1.
    void Rows(std::initializer_list<std::pair<std::string, int>> rows) {
        for (const auto& [text, count] : rows) search_.m_FinalRect.AddRow(text, count);
    }
    // Calls OutRetJSON with the given page size and fails the test if it returns false.
    std::string Answer(int maxRows = 20000) {
        std::string out;
        EXPECT_TRUE(search_.OutRetJSON(maxRows, out));
        return out;
    }

    qav::CQAVSearch search_;
};

TEST_F(OutRetJSONTest, FrequencyAnswerIsTheFormattedText) {
    Rows({{Gbk("我"), 2}});
    // Total is 0 because nothing sets the row table's total here.
    EXPECT_EQ(Answer(), "{\n\t\"Type\":\t\"Freq\",\n\t\"Count\":\t1,\n\t\"Total\":\t0,\n\t\"Freq\":\t{\n\t\t\"我\":\t2\n\t}\n}");
}

TEST_F(OutRetJSONTest, SourcesFollowTheFrequenciesWhenTheFirstRowHasThem) {
    // A row text is split at "#@#" into key and source. The empty third row still counts toward
    // Count (3) but is not listed in Freq. m_bApproximate adds the "Approximate" field.
    Rows({{Gbk("上海#@#新闻1:2 新闻2:1"), 3}, {"x", 1}, {"", 4}});
    search_.m_bApproximate = 1;
    EXPECT_EQ(Answer(),
              "{\n\t\"Type\":\t\"Freq\",\n\t\"Count\":\t3,\n\t\"Total\":\t0,\n\t\"Approximate\":\t\"1\",\n"
              "\t\"Freq\":\t{\n\t\t\"上海\":\t3,\n\t\t\"x\":\t1\n\t},\n"
              "\t\"Source\":\t{\n\t\t\"上海\":\t\"新闻1:2 新闻2:1\"\n\t}\n}");
}

// A row met in several documents keeps its "Source" wherever it stands on
// the page: a first row of one document used to drop every list after it.
TEST_F(OutRetJSONTest, EveryRowOfThePageCarriesItsOwnSource) {
    struct Case {
        std::vector<std::pair<std::string, int>> rows;
        int maxRows;
        std::string source;  // the answer's "Source" object, "" for none
    };
    const std::string sea = Gbk("上海#@#新闻1:2 新闻2:1");
    const std::string capital = Gbk("北京#@#新闻1:1 新闻3:1");
    const std::vector<Case> cases = {
        {{{"x", 4}, {sea, 3}}, 20000, "{\n\t\t\"上海\":\t\"新闻1:2 新闻2:1\"\n\t}"},
        {{{"x", 4}, {sea, 3}, {"y", 2}, {capital, 2}}, 20000,
         "{\n\t\t\"上海\":\t\"新闻1:2 新闻2:1\",\n\t\t\"北京\":\t\"新闻1:1 新闻3:1\"\n\t}"},
        {{{"x", 4}, {"y", 3}}, 20000, ""},
        // Only the rows of the page are listed.
        {{{"x", 4}, {sea, 3}}, 1, ""},
    };
    // Re-initialised for each case so rows do not pile up across cases.
    for (const Case& c : cases) {
        search_.m_FinalRect.FinalRectInit(100);
        for (const auto& [text, count] : c.rows) search_.m_FinalRect.AddRow(text, count);
        const std::string answer = Answer(c.maxRows);
        // The Source object runs from after its 10-character label to just before the answer's
        // closing "\n}". That is why the substring takes size - at - 12 characters.
        const size_t at = answer.find("\"Source\":\t");
        if (c.source.empty()) {
            EXPECT_EQ(at, std::string::npos) << answer;
        } else {
            ASSERT_NE(at, std::string::npos) << answer;
            EXPECT_EQ(answer.substr(at + 10, answer.size() - at - 12), c.source) << answer;
        }
    }
}

TEST_F(OutRetJSONTest, AsciiTextsPassAsTheyAreAndNulReadsAsABlank) {
    // The embedded \0 before x is part of the text; sizeof - 1 drops only the terminator.
    const char withNul[] = "a\x01\tb#@#d1:2 d\0x:1";
    Rows({{std::string(withNul, sizeof withNul - 1), 3}, {"~z", 1}});
    // Control characters in the key are escaped in JSON form, while the NUL in the source is
    // written as a space.
    EXPECT_EQ(Answer(),
              "{\n\t\"Type\":\t\"Freq\",\n\t\"Count\":\t2,\n\t\"Total\":\t0,\n"
              "\t\"Freq\":\t{\n\t\t\"a\\u0001\\tb\":\t3,\n\t\t\"~z\":\t1\n\t},\n"
              "\t\"Source\":\t{\n\t\t\"a\\u0001\\tb\":\t\"d1:2 d x:1\"\n\t}\n}");
}

TEST_F(OutRetJSONTest, CountAnswerListsCountsOnly) {
    Rows({{"a_2;b_1", 3}, {"", 0}});
    // In count mode Freq becomes an array of the counts in row order, the empty row's 0 included,
    // and the texts are not written.
    search_.m_bCountOut = 1;
    EXPECT_EQ(Answer(), "{\n\t\"Type\":\t\"Count\",\n\t\"Count\":\t2,\n\t\"Total\":\t0,\n\t\"Freq\":\t[3, 0]\n}");
}

TEST_F(OutRetJSONTest, ContextRowsWithAndWithoutSource) {
    const std::string id15(15, 'z');
    // Rows may be "source#@ID#id#@#context", "source#@#context", or bare text. The 16-character id
    // is dropped while the 15-character one is kept. A bare row becomes a plain string in the
    // array.
    Rows({{Gbk("新闻1#@ID#FIJ#@#<Q>我爱</Q>"), -1},
          {Gbk("新闻1_p3#@#<Q>他</Q>"), -1},
          {Gbk("新闻2#@ID#") + std::string(16, 'a') + "#@#body", -1},
          {"doc#@ID#" + id15 + "#@#b", -1},
          {Gbk("<Q>我去</Q>"), -1}});
    search_.m_nOutType = 1;
    // Total is taken from the row table's m_nTotal, not from the row count.
    search_.m_FinalRect.m_nTotal = 7;
    EXPECT_EQ(Answer(),
              "{\n\t\"Type\":\t\"Context\",\n\t\"Count\":\t5,\n\t\"Total\":\t7,\n\t\"Context\":\t[{\n"
              "\t\t\t\"Source\":\t\"新闻1\",\n\t\t\t\"SourceID\":\t\"FIJ\",\n\t\t\t\"Context\":\t\"<Q>我爱</Q>\"\n"
              "\t\t}, {\n\t\t\t\"Source\":\t\"新闻1_p3\",\n\t\t\t\"Context\":\t\"<Q>他</Q>\"\n"
              "\t\t}, {\n\t\t\t\"Source\":\t\"新闻2\",\n\t\t\t\"Context\":\t\"body\"\n"
              "\t\t}, {\n\t\t\t\"Source\":\t\"doc\",\n\t\t\t\"SourceID\":\t\"" + id15 + "\",\n\t\t\t\"Context\":\t\"b\"\n"
              "\t\t}, \"<Q>我去</Q>\"]\n}");
}

TEST_F(OutRetJSONTest, PageSizeOfTheAnswer) {
    Rows({{"a", 5}, {"b", 4}, {"c", 3}, {"d", 2}, {"e", 1}});
    // A new object has no page size yet.
    EXPECT_EQ(Answer(-1), "{\n\t\"Type\":\t\"Freq\",\n\t\"Count\":\t5,\n\t\"Total\":\t0,\n\t\"Freq\":\t{\n\t}\n}");
    // Count stays 5 while Freq lists only the page's first two rows.
    EXPECT_EQ(Answer(2),
              "{\n\t\"Type\":\t\"Freq\",\n\t\"Count\":\t5,\n\t\"Total\":\t0,\n\t\"Freq\":\t{\n\t\t\"a\":\t5,\n\t\t\"b\":\t4\n\t}\n}");
    // After Answer(2), a page size of -1 reuses the last page size.
    EXPECT_EQ(Answer(-1), Answer(2));
}

// With no rows, a context answer still writes an empty Freq object and a count answer an empty
// array.
TEST_F(OutRetJSONTest, EmptyRowsAfterContextStillAnswerWithFreq) {
    search_.m_nOutType = 1;
    EXPECT_EQ(Answer(), "{\n\t\"Type\":\t\"Context\",\n\t\"Count\":\t0,\n\t\"Total\":\t0,\n\t\"Freq\":\t{\n\t}\n}");
    search_.m_nOutType = 0;
    search_.m_bCountOut = 1;
    EXPECT_EQ(Answer(), "{\n\t\"Type\":\t\"Count\",\n\t\"Count\":\t0,\n\t\"Total\":\t0,\n\t\"Freq\":\t[]\n}");
}

TEST_F(OutRetJSONTest, PlainLinesForAWebResponseLeaveTheRowsAsTheyAre) {
    Rows({{"a", 3}, {"b", 1}});
    const std::string before = Answer(1);
    EXPECT_TRUE(search_.OutRetBuff(0, nullptr, 5));
    EXPECT_TRUE(search_.OutRetBuff(0, nullptr, -1));
    // Answer(-1) still lists one row, so the page sizes given to OutRetBuff did not replace the
    // one Answer(1) left. The rows stay untouched.
    EXPECT_EQ(before, Answer(-1));
    EXPECT_EQ(2, search_.m_FinalRect.m_nCount);
}

TEST_F(OutRetJSONTest, LongAnswerIsWholeText) {
    const std::string body(20000, 'x');
    // 100 rows of over 20,000 characters each, so the answer passes 2,000,000 bytes.
    for (int i = 0; i < 100; ++i) search_.m_FinalRect.AddRow("<Q>" + body + "</Q>", -1);
    search_.m_nOutType = 1;
    const std::string answer = Answer();
    EXPECT_GT(answer.size(), 2000000u);
    // The tail must be the last context and the closing brackets, so nothing was cut off.
    EXPECT_EQ(answer.substr(answer.size() - 8), "</Q>\"]\n}");
}

class SaveRetBuffTest : public testing::Test {
protected:
    void SetUp() override {
        // Saves go into the temporary folder, and the global engine pointer is aimed at this
        // fixture's engine. TearDown clears the pointer so no later test sees a destroyed engine.
        engine_.m_config.m_FileInfo.SavePath = dir_.path();
        qav::g_pCQAVEngine = &engine_;
        search_.m_FinalRect.FinalRectInit(10);
    }
    void TearDown() override { qav::g_pCQAVEngine = nullptr; }

    qztest::TempDir dir_;
    qav::CQAVEngine engine_;
    qav::CQAVSearch search_;
};

TEST_F(SaveRetBuffTest, TextsAreAppendedAsLines) {
    EXPECT_TRUE(search_.SaveRetBuff(std::string("one"), "s.txt"));
    EXPECT_TRUE(search_.SaveRetBuff(std::string("two"), "s.txt"));
    // Each save appends its text and a newline to the same file.
    EXPECT_EQ(qztest::ReadFile(dir_.file("s.txt")), "one\ntwo\n");
}

TEST_F(SaveRetBuffTest, RowsAreSavedByKind) {
    search_.m_FinalRect.AddRow("a_2;b_1", 3);
    search_.m_FinalRect.AddRow("", 0);
    search_.m_FinalRect.AddRow("c", 1);
    // The file starts with "<Total>:" and the row count. A count row is written as text, tab and
    // count, while a row with empty text is written as its count alone.
    EXPECT_TRUE(search_.SaveRetBuff(0, "count.txt", -1));
    EXPECT_EQ(qztest::ReadFile(dir_.file("count.txt")), "<Total>:3\na_2;b_1\t3\n0\nc\t1\n");

    search_.m_FinalRect.Clear();
    search_.m_FinalRect.AddRow("<Q>x</Q>", -1);
    search_.m_FinalRect.AddRow("", -1);
    search_.m_FinalRect.AddRow("<Q>y</Q>", -1);
    // With page size 2, the empty second row takes a place on the page but writes no line, so y is
    // never reached.
    EXPECT_TRUE(search_.SaveRetBuff(0, "context.txt", 2));
    EXPECT_EQ(qztest::ReadFile(dir_.file("context.txt")), "<Total>:3\n<Q>x</Q>\n");
}

TEST_F(SaveRetBuffTest, NamesLeavingTheSaveFolderAreRefused) {
    // Path separators of both kinds, parent references, an empty name, and any ".." inside a name
    // are refused. This holds for IsPlainFileName and for both SaveRetBuff forms.
    for (const std::string name : {"../x", "a/b", "a\\b", "..", "", "x..y"}) {
        EXPECT_FALSE(qav::IsPlainFileName(name)) << name;
        EXPECT_FALSE(search_.SaveRetBuff(std::string("t"), name)) << name;
        EXPECT_FALSE(search_.SaveRetBuff(0, name, -1)) << name;
    }
    // 0x5C as the second byte of a two-byte character is no backslash.
    const std::string gbkName = Gbk("乗") + ".txt";
    ASSERT_EQ(gbkName[1], '\\');
    // This name passes and is written inside the save folder.
    EXPECT_TRUE(search_.SaveRetBuff(std::string("t"), gbkName));
    EXPECT_EQ(qztest::ReadFile(dir_.file(gbkName)), "t\n");
}

TEST_F(SaveRetBuffTest, NoEngineOrNoFolderFails) {
    // A save folder that does not exist makes the save fail, and so does a null global engine.
    engine_.m_config.m_FileInfo.SavePath = dir_.file("missing");
    EXPECT_FALSE(search_.SaveRetBuff(std::string("t"), "s.txt"));
    qav::g_pCQAVEngine = nullptr;
    EXPECT_FALSE(search_.SaveRetBuff(std::string("t"), "s.txt"));
}

}  // namespace
