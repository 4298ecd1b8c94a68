// A wave "~" takes a unit of the corpus next to its hit: the word before or
// after it, or the end mark "|". Before the corpus's first word and after its
// last unit there is none, and the hit is not made. Each case is a corpus of
// a few lines under the sample's clause separators, built and asked through
// the project's parser and the exported runner.
#include <gtest/gtest.h>

#include <string>

#include "service_fixture.h"
#include "support/test_support.h"

namespace {

struct Case {
    const char* corpus;
    const char* query;  // asked with " => count"
    int count;
};

TEST(WaveEdges, NoHitReachesPastTheCorpus) {
    // The last line ends with a word: its end mark follows.
    const char* marked = "打开/v 文件/n ，/x\n不/d 可能/v 。/x\n好/a 的/uj\n";
    // The last line ends with a separator: nothing follows.
    const char* unmarked = "好/a 的/uj\n不/d 可能/v 。/x\n";
    const Case cases[] = {
        {marked, "~打开", 0},
        {marked, "~~文件", 0},
        {marked, "打开~", 1},
        {marked, "~文件", 1},
        {marked, "~不", 1},
        {marked, "的~", 1},
        {marked, "的~~", 0},
        {unmarked, "~好", 0},
        {unmarked, "~不", 1},
        {unmarked, "可能~", 1},
        {unmarked, "。~", 0},
        {unmarked, "~。", 1},
        // A join whose waves pass the edge makes no hit either.
        {marked, "~打开 文件", 0},
        {unmarked, "可能 。~", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const qztest::CorpusEngine engine(c.corpus);
        ASSERT_TRUE(engine.started()) << c.corpus;
        EXPECT_EQ(c.count, qztest::CountOf(engine.index(), std::string(c.query) + " => count")) << "case " << n << ": " << c.query;
        ++n;
    }
}

TEST(WaveEdges, AFrequencyListCountsOnlyTheTextsItLists) {
    const qztest::CorpusEngine engine("打开/v 文件/n ，/x\n不/d 可能/v 。/x\n");
    ASSERT_TRUE(engine.started());
    const qztest::Json json = qztest::QueryJson(engine.index(), "~打开 => freq");
    ASSERT_TRUE(json);
    const cJSON* count = cJSON_GetObjectItem(json.get(), "Count");
    ASSERT_TRUE(cJSON_IsNumber(count));
    EXPECT_EQ(0, count->valueint);
}

}  // namespace
