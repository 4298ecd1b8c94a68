// A text whose unit key a corpus character turns into another kind's key
// syntax: "..X<" is searched under "<>", the key of the texts that begin
// with ">". Its own unit is never made, so it finds nothing; it must not
// answer with the hits of the unit it reads as.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "include/qavlib.h"
#include "service_fixture.h"
#include "support/test_support.h"

namespace {

// The texts and counts of a frequency answer.
std::map<std::string, int> Freq(const std::string& index, const std::string& query) {
    std::map<std::string, int> rows;
    const qztest::Json json = qztest::QueryJson(index, query + " => freq");
    const cJSON* freq = json ? cJSON_GetObjectItem(json.get(), "Freq") : nullptr;
    const cJSON* row = nullptr;
    cJSON_ArrayForEach(row, freq) { rows[row->string] = row->valueint; }
    return rows;
}

TEST(KeyKinds, ATextWhoseKeyReadsAsAnotherKindFindsNothing) {
    qztest::TempDir tmp;
    const std::string index =
        qztest::BuildIndexOf(tmp, "index", "用法/n </x 名称/n >/x </x 类型/n >/x\n", qztest::SampleConfig());
    ASSERT_FALSE(index.empty());
    ASSERT_TRUE(qztest::StartEngine(index));
    const struct {
        const char* query;
        std::map<std::string, int> rows;
    } cases[] = {
        {"\"..><\"", {}},  // was {"><类型": 1}, a hit of "><.."
        // The texts that begin with ">" keep their unit; the words around them are found as before.
        {"\"><..\"", {{"><类型", 1}}},
        {".类型", {{"><类型", 1}}},
        {"名称.", {{"名称><", 1}}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rows, Freq(index, c.query)) << c.query;
    QAV_Exit();
}

}  // namespace
