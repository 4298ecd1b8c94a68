// Answers of text queries on small corpora of mixed text: texts longer than
// the words records are sorted by, dots at a sentence's ends, and lists of
// documents too long to name them all.
#include <gtest/gtest.h>

#include <string>

#include "include/qavlib.h"
#include "service_fixture.h"
#include "support/test_support.h"

namespace {

using qztest::Json;

// The test configuration with "。" ending a sentence and "，" a clause.
std::string ConfigWithSeparators() {
    std::string config = qztest::ServiceConfig();
    config.insert(config.size() - 1, ",\"Sentence Seperator\":[\"。\"],\"Clause Seperator\":[\"，\"]");
    return qztest::Gbk(config);
}

class TextAnswers : public testing::Test {
protected:
    void TearDown() override { QAV_Exit(); }

    void Index(const std::string& corpusText) {
        index_ = qztest::BuildIndexOf(tmp_, "index", corpusText, ConfigWithSeparators());
        ASSERT_FALSE(index_.empty());
        ASSERT_TRUE(qztest::StartEngine(index_));
    }

    Json Answer(const std::string& query) { return qztest::QueryJson(index_, query); }

    // The number a count answers; -1 for another answer.
    int Count(const std::string& query) {
        const Json json = Answer(query + " => count");
        const cJSON* counts = json ? cJSON_GetObjectItem(json.get(), "Freq") : nullptr;
        const cJSON* first = cJSON_IsArray(counts) ? cJSON_GetArrayItem(counts, 0) : nullptr;
        return first ? first->valueint : -1;
    }

    // A frequency answer's rows as "text=count" in its order, the texts in UTF-8.
    std::string FreqRows(const std::string& query) {
        const Json json = Answer(query + " => freq");
        const cJSON* freq = json ? cJSON_GetObjectItem(json.get(), "Freq") : nullptr;
        std::string rows;
        const cJSON* row = nullptr;
        cJSON_ArrayForEach(row, freq) {
            rows += (rows.empty() ? "" : " ") + std::string(row->string) + "=" + std::to_string(row->valueint);
        }
        return rows;
    }

    qztest::TempDir tmp_;
    std::string index_;
};

TEST_F(TextAnswers, TextsLongerThanTheSortedWordsAreFound) {
    // Fourteen words; a second sentence that shares its first twelve, and a
    // third whose "这一" is one word, sorting among the first one's records.
    Index("我/r 说/v 请/v 始终/d 假设/v 其他人/r 都/d 在/p 为/p 这/r 一/m 目标/n 而/c 付诸/v 努力/v 。/x\n"
          "请/v 始终/d 假设/v 其他人/r 都/d 在/p 为/p 这/r 一/m 目标/n 而/c 努力/v 。/x\n"
          "他/r 说/v 请/v 始终/d 假设/v 其他人/r 都/d 在/p 为/p 这/r 一/m 目标/n 而/c 付诸/v 努力/v 。/x\n"
          "请/v 始终/d 假设/v 其他人/r 都/d 在/p 为/p 这一/r 目标/n 而/c 付诸/v 努力/v 。/x\n");
    struct Case {
        const char* query;
        int count;
    };
    const Case cases[] = {
        {"请始终假设其他人都在为这一目标而付诸努力", 3},
        {"请始终假设其他人都在为这一目标而付诸努力。", 3},
        {"请始终假设其他人都在为这一目标而努力", 1},
        {"请始终假设其他人都在为这一", 4},
        {"请 始终 假设 其他人 都 在 为 这 一 目标 而 付诸 努力", 2},
        {"..假设其他人都在为这一目标而付诸努力", 3},
        {"请始终假设其他人都在为这一目标而付诸..", 3},
        {"请始终假设其他人都在为这一目标而付诸努力了", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.count, Count(c.query)) << c.query;
}

TEST_F(TextAnswers, DotsStandForTextOfTheTextsOwnSentence) {
    Index("我/r 打开/v 配置文件/n 。/x\n"
          "我/r 打开/v 配置文件/n\n"
          "用于/v ./m xz/eng 文件/n\n"
          "他/r 说/v 发/v\n"
          "[/x 中国/ns ]/x\n"
          "发/v 。/x 好/a 的/u\n"
          "机器/n 的/uj 性能/n 如何/r\n"
          "多重选择/l\n"
          "打开/v 它/r 。/x\n"
          "我/r 喜欢/v 旅行/v\n");
    struct Case {
        const char* query;
        const char* rows;
    };
    const Case cases[] = {
        // At a sentence's end, before the mark written after its words.
        {"..文件", "配置文件=2"},
        {"配置..", "配置文件=2"},
        // Before a sentence of one word, which is found as any other.
        {"..如何", "性能如何=1"},
        {"<l>", "多重选择=1"},
        {"如何..", ""},
        // The corpus's last sentence.
        {"喜欢..", "喜欢旅行=1"},
        // Not the mark and the next sentence's "[", nor past "。".
        {"发.", "发。=1"},
        {"发..", ""},
        {"..好", ""},
        {"..打开", ""},
        {"..中国", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rows, FreqRows(c.query)) << c.query;
    EXPECT_EQ(2, Count("..文件"));
    EXPECT_EQ(1, Count("我喜欢旅行"));
    EXPECT_EQ(1, Count("旅行"));
    EXPECT_EQ(1, Count("文件"));
    EXPECT_EQ(1, Count("多重选择"));
    // It joins the sentences on either side as a sentence of more words
    // does: its text is found through the next sentence's first word too.
    EXPECT_EQ(1, Count("..选择"));
    // But a tag and a text lie in one sentence, whichever of them is one word.
    EXPECT_EQ(0, Count("<r>多重选择"));
    EXPECT_EQ(0, Count("<l>打开"));
    EXPECT_EQ(0, Count("<n>用于"));
}

TEST_F(TextAnswers, OneByteWordsInsideAHitAreTextToo) {
    // 用 and 来 apart, with one-byte words between them.
    Index("他们/r 用来/v 写/v 。/x\n"
          "用/p -/x r/x -/x p/x 来/v 读/v 。/x\n"
          "可以/c 使用/v %/x -/x 来/v 指代/v 。/x\n"
          "，/x 用/p //x x/x 来/v 增加/v 。/x\n");
    struct Case {
        const char* query;
        int count;
    };
    const Case cases[] = {
        {"..用来", 1},
        {"用来<v>", 1},
        {"用来", 1},
        // Dots over one-byte words: -r-p来 and 用/x来.
        {"..来", 2},
        {"..来<v>", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(c.count, Count(c.query)) << c.query;
    EXPECT_EQ("他们用来=1", FreqRows("..用来"));
}

TEST_F(TextAnswers, TextsBesideOneByteWordsAreFoundEitherWay) {
    // One-byte words beside and between 用 and 来: a text found leftward
    // (dots before it) and one found rightward (dots after it) is spelled
    // by the words it covers, dots and all, never by other words of as many
    // bytes.
    Index("用/p -/x r/x 来/v 读/v 。/x\n"
          "来/v x/x 用/p 写/v 。/x\n"
          "他/r 用/p ab/x 来/v 。/x\n"
          "我/r 用/p 来/v 看/v 。/x\n"
          "a/x 用来/v b/x 。/x\n"
          "用/p xy/x 。/x\n"
          "z/x 用/p 。/x\n");
    struct Case {
        const char* query;
        const char* rows;
    };
    const Case cases[] = {
        {"用来", "用来=2"},
        {"..来", "我用来=1 用-r来=1 用ab来=1"},
        {".来", "用来=2 -r来=1 ab来=1"},
        {".用", "我用=1 他用=1"},
        {"..用", ""},
        {"..b", "用来b=1"},
        {".用来", "我用来=1"},
        {"来..", "来看。=1 来读。=1"},
        {"来.", "来看=1 来读=1 来。=1"},
        {"用.", "用来=2 用-r=1 用ab=1 用写=1 用。=1 用xy=1"},
        {"用..", "用来看=1 用ab来=1 用写。=1 用-r来=1 用xy。=1"},
        {"用来.", "用来看=1"},
        {"ab.", "ab来=1"},
        // Text of one-byte words, and a text that ends inside a word.
        {"r来", "r来=1"},
        {"用-", "用-=1"},
        {"x用", "x用=1"},
        {"用x", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rows, FreqRows(c.query)) << c.query;
}

TEST_F(TextAnswers, ACutListOfDocumentsMakesTheAnswerApproximate) {
    // 30 documents with names of 40 bytes: the list reaches its byte cap.
    std::string corpus;
    for (int i = 0; i < 30; ++i) {
        corpus += "Doc 新闻新闻新闻新闻新闻新闻新闻新闻新闻" + std::to_string(10 + i) + "\n";
        corpus += "我/r 爱/v 上海/ns 。/x\n";
    }
    corpus += "Doc 另一篇\n你/r 爱/v 北京/ns 。/x\n";
    Index(corpus);
    const Json cut = Answer("<v>上海 => freq");
    ASSERT_TRUE(cut);
    const cJSON* approximate = cJSON_GetObjectItem(cut.get(), "Approximate");
    ASSERT_TRUE(cJSON_IsString(approximate));
    EXPECT_STREQ("1", approximate->valuestring);
    // A list that names every document is exact.
    const Json whole = Answer("<v>北京 => freq");
    ASSERT_TRUE(whole);
    EXPECT_FALSE(cJSON_GetObjectItem(whole.get(), "Approximate"));
}

}  // namespace
