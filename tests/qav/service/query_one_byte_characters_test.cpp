// Answers of queries on words holding the euro sign, the character of one
// byte 0x80 of code page 936, and a user-defined character (0xAAA1, U+E000
// in UTF-8).
#include <gtest/gtest.h>

#include <string>

#include "include/qavlib.h"
#include "service_fixture.h"
#include "support/test_support.h"

namespace {

using qztest::Json;

class OneByteCharacters : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new qztest::TempDir();
        index_ = new std::string(qztest::BuildIndexOf(*dir_, "index",
                                                      "价格/n 5/m €/x ，/x 约合/v 人民币/n 。/x\n"
                                                      "€/x 符号/n 很/d 常见/a 。/x\n"
                                                      "€符号/n 好/a 。/x\n"
                                                      "好€/n 看/v 。/x\n"
                                                      "看/v \uE000/x 字/n 。/x\n"));
        started_ = !index_->empty() && qztest::StartEngine(*index_);
    }
    static void TearDownTestSuite() {
        QAV_Exit();
        delete index_;
        delete dir_;
    }

    // The number a count answers; -1 for another answer.
    static int Count(const std::string& query) {
        const Json json = qztest::QueryJson(*index_, query + " => count");
        const cJSON* counts = json ? cJSON_GetObjectItem(json.get(), "Freq") : nullptr;
        const cJSON* first = cJSON_IsArray(counts) ? cJSON_GetArrayItem(counts, 0) : nullptr;
        return first ? first->valueint : -1;
    }

    // The lines of a context answer, joined by blanks.
    static std::string Lines(const std::string& query) {
        const Json json = qztest::QueryJson(*index_, query);
        const cJSON* lines = json ? cJSON_GetObjectItem(json.get(), "Context") : nullptr;
        std::string joined;
        const cJSON* line = nullptr;
        cJSON_ArrayForEach(line, lines) joined += (joined.empty() ? "" : " ") + std::string(line->valuestring);
        return joined;
    }

    static qztest::TempDir* dir_;
    static std::string* index_;
    static bool started_;
};

qztest::TempDir* OneByteCharacters::dir_ = nullptr;
std::string* OneByteCharacters::index_ = nullptr;
bool OneByteCharacters::started_ = false;

// A text's first and last character name the units it is looked up by: the
// euro sign alone, never with the first byte of the character after it.
TEST_F(OneByteCharacters, TextsBeginningOrEndingWithTheEuroSignAreFound) {
    ASSERT_TRUE(started_);
    ASSERT_EQ(qztest::Gbk("€"), "\x80");
    struct Case {
        const char* query;
        int count;
    };
    const Case cases[] = {
        {"€", 2},       // the words €, not the € of 5€ or €符号
        {"€符号", 2},   // € 符号 and the word €符号
        {"5€", 1},
        {"好€", 1},
        {"€好", 0},
        {"€<x>", 1},    // € before ，/x
        {"€<n>", 1},    // € before 符号/n
        {"<m>€", 1},    // 5/m before €
        {"€.", 1},      // €，
        {".€", 1},      // the word 好€
        {"€..", 2},     // € 符号 and €符号
    };
    for (const Case& c : cases) EXPECT_EQ(c.count, Count(c.query)) << c.query;
    EXPECT_EQ(Lines("5€ => ctx 1"), "价格<Q>5€</Q>，");
}

TEST_F(OneByteCharacters, AUserDefinedCharacterIsFoundAndShown) {
    ASSERT_TRUE(started_);
    ASSERT_EQ(qztest::Gbk("\uE000"), "\xAA\xA1");
    EXPECT_EQ(Count("\uE000"), 1);
    EXPECT_EQ(Count("看\uE000字"), 1);
    EXPECT_EQ(Lines("\uE000 => ctx 1"), "看<Q>\uE000</Q>字");
    EXPECT_EQ(Lines("字 => ctx 2"), "看\uE000<Q>字</Q>。|");
}

}  // namespace
