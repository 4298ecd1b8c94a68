// Answers of an index whose result capacities ("MaxAtomSearchRetSize",
// "RetInfoMaxSize", "RetBuffSize") are all 50: a search that passes one of
// them answers "Approximate":"1" and logs the capacity, one below them or
// exactly at them answers without it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "include/qavlib.h"
#include "service_fixture.h"
#include "support/test_support.h"

namespace {

using qztest::Json;

constexpr int kCapacity = 50;

// One-character words, each its own last character, so that the tag unit of
// a group of them has one child unit per word.
const char kWords[] =
    "红黄蓝绿白黑紫灰粉金银铜铁木水火土山石田"
    "风云雨雪霜雷电星月日天光江河湖海林森花草"
    "鸟鱼虫马牛羊猪狗鸡鸭鹅龟蛇龙虎豹狼熊鹿兔";

// The i-th word of kWords (three UTF-8 bytes each).
std::string Word(int i) { return std::string(kWords + 3 * i, 3); }

class CapacityCut : public testing::Test {
protected:
    // Sixty sentences of adjective, 的 and noun pass the capacities; 25
    // sentences of adverb, 地 and verb stay within them.
    static void SetUpTestSuite() {
        s_dir = new qztest::TempDir;
        std::string corpus;
        for (int i = 0; i < 60; ++i) corpus += Word(i) + "/a 的/uj 书/n 。/w\n";
        for (int i = 0; i < 25; ++i) corpus += Word(i) + "/d 地/uv 走/v 。/w\n";
        std::string config = qztest::ServiceConfig();
        const std::string capacity = std::to_string(kCapacity);
        config.insert(config.size() - 2, ",\"MaxAtomSearchRetSize\":" + capacity + ",\"RetInfoMaxSize\":" + capacity +
                                             ",\"RetBuffSize\":" + capacity);
        s_index = qztest::BuildIndexOf(*s_dir, "index", corpus, config);
    }
    static void TearDownTestSuite() {
        QAV_Exit();
        delete s_dir;
    }
    void SetUp() override { ASSERT_FALSE(s_index.empty()); }

    // The answer of a UTF-8 query, parsed, and what the engine logged.
    static Json Answer(const std::string& query, std::string& log) { return qztest::QueryJson(s_index, query, &log); }

    static qztest::TempDir* s_dir;
    static std::string s_index;
};

qztest::TempDir* CapacityCut::s_dir = nullptr;
std::string CapacityCut::s_index;

struct CutCase {
    const char* query;
    bool approximate;
    const char* logged;  // part of the log line of the cut; empty when none
};

TEST_F(CapacityCut, ResultsPastACapacityAreApproximateAndLogged) {
    const CutCase cases[] = {
        // <uj> searches the units of 的 after each adjective: 50 of 60.
        {"<uj>", true, "MaxAtomSearchRetSize 50 cut the atom search of uj| at 50 hits in 50 of its 60 units"},
        {"<uv>", false, ""},
        // A join of 60 pairs keeps 50.
        {"<a> 的", true, "RetInfoMaxSize 50 cut the join at 50 hits, 10 more left out"},
        {"<d> 地", false, ""},
        // AND gives a hit of each side per sentence: 120 past the capacity,
        // exactly 50 at it.
        {"的 & 书", true, "RetInfoMaxSize 50 cut the AND at 50 hits, 70 more left out"},
        {"地 & 走", false, ""},
        // A page of 100 context lines over 60 sentences keeps 50 rows.
        {"的 => ctx 10 0 100", true, "RetBuffSize 50 cut the context lines at 50 rows, 10 more left out"},
        {"地 => ctx 10 0 100", false, ""},
        // Counts and frequency lists of a cut join are cut as well.
        {"<a> 的 => count", true, "RetInfoMaxSize 50 cut the join"},
        {"<a> 的 => freq", true, "RetInfoMaxSize 50 cut the join"},
        {"<d> 地 => count", false, ""},
        // Sixty different texts of a word and 的 fill the 50 rows of a
        // frequency list; the hits of the other ten are not counted.
        {"~的 => freq", true, "RetBuffSize 50 cut the frequency list at 50 texts, the 10 hits of further texts left out"},
        {"~地 => freq", false, ""},
        // A join of a cut atom search is cut as well.
        {"<uj> <n>", true, "MaxAtomSearchRetSize 50 cut the atom search of uj|"},
    };
    for (const CutCase& c : cases) {
        std::string log;
        const Json answer = Answer(c.query, log);
        ASSERT_TRUE(answer) << c.query;
        const cJSON* flag = cJSON_GetObjectItem(answer.get(), "Approximate");
        if (c.approximate) {
            EXPECT_STREQ("1", cJSON_GetStringValue(flag)) << c.query;
            EXPECT_NE(std::string::npos, log.find(c.logged)) << c.query << " logged: " << log;
        } else {
            EXPECT_EQ(nullptr, flag) << c.query;
            EXPECT_EQ(std::string::npos, log.find("Approximate")) << c.query << " logged: " << log;
        }
    }
}

// What a cut keeps does not depend on which thread got to a record first: the
// same question asked again in the same process gets the same answer.
TEST_F(CapacityCut, ACutAnswerIsTheSameEveryTime) {
    for (const char* query : {"<uj> => ctx 10 0 100", "<a> 的 => ctx 10 0 100", "的 & 书 => ctx 10 0 100",
                              "的 => ctx 10 0 100", "<uj> <n> => freq", "~的 => freq"}) {
        const std::string first = qztest::RunQuery(s_index, query);
        ASSERT_NE(std::string::npos, first.find("\"Approximate\"")) << query << ": " << first;
        for (int again = 0; again < 3; ++again) EXPECT_EQ(first, qztest::RunQuery(s_index, query)) << query;
    }
}

}  // namespace
