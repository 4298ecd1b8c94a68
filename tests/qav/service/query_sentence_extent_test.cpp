// Where a sentence ends, as every matcher must take it: at the end of its
// line whatever its last word (no end mark "|" is written after a line that
// closes with a clause separator), a line of one word being a sentence of its
// own. Each case is a corpus of a few lines, built and asked through the
// project's parser and the exported runner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service_fixture.h"
#include "support/test_support.h"

namespace {

using qztest::Json;

// "Sentence Seperator" 。？！ and "Clause Seperator" ，；, as the real corpus has them.
std::string SentenceConfig() {
    std::string config = qztest::ServiceConfig();
    config.insert(config.size() - 1, qztest::Gbk(",\"Sentence Seperator\":[\"。\",\"？\",\"！\"],"
                                                 "\"Clause Seperator\":[\"，\",\"；\"]"));
    return config;
}

struct Case {
    const char* corpus;
    bool sentenceSeparators;  // SentenceConfig(), else the sample's clause separators
    const char* query;        // asked with " => ctx 2"
    std::vector<std::string> rows;
};

TEST(SentenceExtent, EveryMatcherKeepsToTheSentenceOfItsText) {
    const Case cases[] = {
        // Trailing dots stop where a line ends in a clause separator.
        {"打开/v 文件/n ，/x\n不/d 可能/v 。/x\n", false, "文件..", {}},
        {"打开/v 文件/n 。/x\n不/d 可能/v 。/x\n", false, "文件..", {}},
        {"打开/v 文件/n ，/x\n不/d 可能/v 。/x\n", true, "文件..", {}},
        // ... and so does a text.
        {"打开/v 文件/n ，/x\n不/d 可能/v 。/x\n", false, "，不", {}},
        {"打开/v 文件/n ，/x\n不/d 可能/v 。/x\n", false, "文件，不", {}},
        // A clause separator inside the line ends no sentence.
        {"打开/v 文件/n ，/x 不/d 可能/v 。/x\n", false, "文件..", {"打开<Q>文件，不</Q>可能。"}},
        {"打开/v 文件/n ，/x 不/d 可能/v 。/x\n", false, "，不", {"打开文件<Q>，不</Q>可能。"}},
        {"打开/v 文件/n ，/x 不/d 可能/v 。/x\n", true, "文件..", {"打开<Q>文件，不</Q>可能。"}},
        // A sentence separator inside the line ends the dots there.
        {"打开/v 文件/n 。/x 不/d 可能/v 。/x\n", true, "文件..", {}},
        // A tag and a text lie in one sentence.
        {"我/r 删除/v\n文件/n 很/d 大/a\n", false, "<v>文件", {}},
        {"我/r 删除/v\n文件/n 很/d 大/a\n", false, "删除<n>", {}},
        {"我/r 删除/v ，/x\n文件/n 很/d 大/a\n", false, "<x>文件", {}},
        {"我/r 删除/v 文件/n 很/d 大/a\n", false, "<v>文件", {"我<Q>删除文件</Q>很大"}},
        {"打开/v 文件/n 。/x\na/x 好/a 。/x\n", false, "。<x>", {}},
        {"打开/v 文件/n 。/x a/x 好/a 。/x\n", false, "。<x>", {"打开文件<Q>。a</Q>好。"}},
        // The end mark "|" is no word of the sentence; a word "|" is.
        {"打开/v 文件/n 。/x\n不/d 可能/v 好/a\n", true, "\"文件。|\"", {}},
        {"打开/v 文件/n 。/x |/x\n不/d 可能/v 好/a\n", true, "\"文件。|\"",
         {"打开<Q>文件。|</Q>|不"}},
        // Leading dots do not reach back over a sentence of one word.
        {"设备/n 号/m 。/x\n文件/n\n好/a 的/uj 。/x\n", false, "..文件", {}},
        {"设备/n 号/m 。/x\n文件/n\n好/a 的/uj 。/x\n", false, ".文件", {}},
        {"设备/n 号/m 。/x\n配置文件/n\n好/a 的/uj 。/x\n", false, "..文件",
         {"号。<Q>配置文件</Q>|好"}},
        // Leading dots may end inside a word of ASCII letters.
        {"看/v a/x bcdgit/eng 了/ul\n", false, "..git", {"看<Q>abcdgit</Q>了|"}},
        {"看/v a/x bcdgit/eng\n好/a 的/uj 。/x\n", false, "..git", {"看<Q>abcdgit</Q>|好"}},
        {"看/v ab/x cd好/eng\n好/a 的/uj 。/x\n", false, "..好", {"看<Q>abcd好</Q>|好"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const qztest::CorpusEngine engine(c.corpus, c.sentenceSeparators ? SentenceConfig() : qztest::SampleConfig());
        ASSERT_TRUE(engine.started()) << c.corpus;
        EXPECT_EQ(c.rows, qztest::ContextRows(engine.index(), std::string(c.query) + " => ctx 2")) << "case " << n << ": " << c.query;
        ++n;
    }
}

TEST(SentenceExtent, ATextThatEndsItsLineBelongsToThatLine) {
    // ..， is found through the first word of the next line, in the next
    // document; its source, document and limits are those of its own line.
    const qztest::CorpusEngine engine("Doc 甲\n#Global author=张\n打开/v 文件/n ，/x\n"
                                      "Doc 乙\n#Global author=李\n不/d 可能/v 。/x\n好/a 的/uj\n");
    ASSERT_TRUE(engine.started());
    const std::string& index = engine.index();
    const Json json = qztest::QueryJson(index, "..， => ctx 0 0 5 src");
    const cJSON* rows = json ? cJSON_GetObjectItem(json.get(), "Context") : nullptr;
    const cJSON* row = cJSON_IsArray(rows) ? cJSON_GetArrayItem(rows, 0) : nullptr;
    const cJSON* source = row ? cJSON_GetObjectItem(row, "Source") : nullptr;
    ASSERT_TRUE(cJSON_IsString(source));
    EXPECT_STREQ("甲", source->valuestring);
    EXPECT_EQ(1, qztest::CountOf(index, "..， {author=张} => count"));
    EXPECT_EQ(0, qztest::CountOf(index, "..， {author=李} => count"));
    // The first line's words lie at 512 to 514, the second's from 515.
    EXPECT_EQ(1, qztest::CountOf(index, "..， [(512,514)] => count"));
    EXPECT_EQ(0, qztest::CountOf(index, "..， [(515,520)] => count"));
    EXPECT_EQ(1, qztest::CountOf(index, "打开 ..， => count"));
}

}  // namespace
