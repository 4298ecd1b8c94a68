// Answers of the sample index held as they are in
// tests/data/golden/sample_answers.txt: every change to how the engine
// computes an answer (speed work above all) must leave them the same. Rows
// whose order the engine does not fix are compared as sets: the texts of a
// frequency list that share a count, the lines of a context page, the
// documents of a "Source" list; so a reordering passes and any other change
// shows. After a deliberate change of an answer, rewrite the file by running
// this test with QZ_WRITE_GOLDEN=1 and review the difference.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "include/qavlib.h"
#include "service_fixture.h"
#include "support/test_support.h"

namespace {

using qztest::Gbk;

// Queries in UTF-8: texts, wildcards, tags, joins, gaps, set operators,
// filters, limits and waves, each with every output form and with pages.
const char* const kQueries[] = {
    "围城",
    "人",
    "的 => count",
    "人 => ctx 10 0 50",
    "人 => ctx 10 1 7",
    "人 => ctx 10 3 5 src",
    "人 => ctx -1 0 20",
    "人 => ctx 0 2 3",
    "葡萄..",
    "..葡萄 => ctx 5 0 10",
    "人. => freq 20",
    "人. => freq $Q 5 nosort",
    "<n>",
    "<n> => ctx 3 4 10",
    "<n> => freq 30",
    "<n> => count",
    "<nr> => freq",
    "<v>一座",
    "一座<n> => freq",
    "<r> <v>",
    "<r> <v> => freq $Q 50",
    "<n> 的<n>",
    "<n> 的<n> => freq 100",
    "<a> <uj> <n> => freq 100",
    "<a> <uj> <n>",
    "的 (<n>) => freq $1 200",
    "(~)的/uj(~) => freq $1的$2 20",
    "~的/uj(~) => count $1 5",
    "人 * 的",
    "人 * <v> => freq 40",
    "人 * <v> => ctx 4 1 9",
    "婚姻 ^ 人",
    "$NP",
    "$NP => freq 25",
    "$VP => ctx 8 2 6",
    "$NP=北京",
    "北京$",
    "$NP #InChunk# 北京",
    "<NR> #SameBoundary# 北京",
    "<r> <v> #ShareTag# <v>",
    "$NP #SameLeft# <NN>",
    "婚姻 #SameSent# 人",
    "人 & 的",
    "人 & 的 => count",
    "葡萄 | 石子",
    "人 ! 的",
    "人 @ 的",
    "人 !@ 的 => freq",
    "~(的)~ => freq 30",
    "人 {Cat=诗}",
    "<n> {author=[王维 杜甫]} => freq 20",
    "人 [(0,1000);(1001,5000)] => count",
    "受 教育 的/uj 人/n",
    "围城 => ctx -1 0 20 src",
    "没有这个词",
    "=> foo",
    // Frequency lists whose checks read the context of the hit, and joins of
    // three units, one with limits.
    "<n> 的<n> {len($Q)>2} => freq 20",
    "人. {len($Q)>1} => freq 10",
    "的 <n> <v> => freq 30",
    "<n> 的<n> [(0,5000);(5001,99999)] => count",
};

using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

Json ParseJson(const std::string& text) { return Json(cJSON_Parse(text.c_str()), &cJSON_Delete); }

std::string Printed(const cJSON* item) {
    char* text = cJSON_PrintUnformatted(item);
    std::string out = text ? text : "";
    cJSON_free(text);
    return out;
}

std::string Joined(std::vector<std::string> items, const char* separator) {
    std::sort(items.begin(), items.end());
    std::string out;
    for (const std::string& item : items) out += item + separator;
    return out;
}

// "name:3 other:1": the documents of a "Source" list, in any order.
std::string SourceList(const cJSON* value) {
    if (!cJSON_IsString(value)) return Printed(value);
    std::vector<std::string> items;
    std::istringstream in(value->valuestring);
    for (std::string item; in >> item;) items.push_back(item);
    return Joined(items, " ");
}

// A frequency list: its counts in order, the texts of each count as a set.
// When the list was cut at its number of rows, the texts of the lowest count
// shown are an arbitrary choice among the texts of that count: only their
// number counts.
std::string FrequencyRows(const cJSON* freq, bool cut) {
    std::string out;
    std::vector<std::string> texts;
    double count = -1;
    const auto flush = [&](bool last) {
        out += std::to_string(count) + ":" + (last && cut ? std::to_string(texts.size()) : Joined(texts, "\x1f")) + "\n";
        texts.clear();
    };
    for (const cJSON* row = freq->child; row; row = row->next) {
        if (!texts.empty() && row->valuedouble != count) flush(false);
        count = row->valuedouble;
        texts.push_back(row->string);
    }
    if (!texts.empty()) flush(true);
    return out;
}

// The answer with every row whose order is not fixed put in a fixed order.
std::string Canonical(const std::string& answer) {
    const Json json = ParseJson(answer);
    if (!cJSON_IsObject(json.get())) return answer;
    const cJSON* count = cJSON_GetObjectItemCaseSensitive(json.get(), "Count");
    std::string out;
    for (const cJSON* member = json->child; member; member = member->next) {
        const std::string name = member->string;
        out += name + "=";
        if (name == "Freq" && cJSON_IsObject(member)) {
            const bool cut = cJSON_IsNumber(count) && count->valuedouble > cJSON_GetArraySize(member);
            out += FrequencyRows(member, cut);
        } else if (name == "Context" && cJSON_IsArray(member)) {
            std::vector<std::string> rows;
            for (const cJSON* row = member->child; row; row = row->next) rows.push_back(Printed(row));
            out += Joined(rows, "\n");
        } else if (name == "Source" && cJSON_IsObject(member)) {
            std::vector<std::string> lists;
            for (const cJSON* list = member->child; list; list = list->next)
                lists.push_back(std::string(list->string) + "=" + SourceList(list));
            out += Joined(lists, "\n");
        } else {
            out += Printed(member);
        }
        out += "\n";
    }
    return out;
}

class GoldenAnswers : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new qztest::TempDir();
        const std::string sample = qztest::DataDir() + "/sample/";
        std::string list;
        for (const char* file : {"tang.txt", "song.txt", "prose.txt", "tree_square.txt", "tree_round.txt"}) {
            list += sample + file + "\n";
        }
        index_ = new std::string(qztest::BuildListedIndex(*dir_, "index", list, qztest::SampleConfig()));
        built_ = !index_->empty() && qztest::StartEngine(*index_);
    }
    static void TearDownTestSuite() {
        QAV_Exit();
        delete index_;
        delete dir_;
    }

    static std::string Answer(const std::string& query) { return qztest::RunQuery(*index_, query); }

    static qztest::TempDir* dir_;
    static std::string* index_;
    static bool built_;
};

qztest::TempDir* GoldenAnswers::dir_ = nullptr;
std::string* GoldenAnswers::index_ = nullptr;
bool GoldenAnswers::built_ = false;

TEST_F(GoldenAnswers, SampleAnswersStayTheSame) {
    ASSERT_TRUE(built_);
    std::string answers;
    for (const char* query : kQueries) answers += std::string("### ") + query + "\n" + Answer(query) + "\n";

    const std::string golden = qztest::DataDir() + "/golden/sample_answers.txt";
    if (std::getenv("QZ_WRITE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << answers;
        GTEST_SKIP() << "wrote " << golden;
    }
    const std::string expected = qztest::ReadFile(golden);
    ASSERT_FALSE(expected.empty()) << golden;
    // Compare query by query, so that a failure names the query.
    size_t at = 0;
    size_t was = 0;
    for (const char* query : kQueries) {
        const std::string head = std::string("### ") + query + "\n";
        ASSERT_EQ(expected.compare(was, head.size(), head), 0) << "the golden file lacks " << query;
        const size_t next = answers.find("\n### ", at + head.size());
        const size_t nextWas = expected.find("\n### ", was + head.size());
        const std::string got = answers.substr(at + head.size(), next - at - head.size());
        const std::string want = expected.substr(was + head.size(), nextWas - was - head.size());
        EXPECT_EQ(Canonical(want), Canonical(got)) << query << "\ngolden:\n" << want << "\nanswer:\n" << got;
        at = next + 1;
        was = nextWas + 1;
    }
}

// The comparison passes a reordering of rows whose order is not fixed, and
// fails any other change: a count, a text, a row, a source.
TEST(GoldenComparison, OnlyOrderThatIsNotFixedMayChange) {
    const std::string freq =
        R"({"Type":"Freq","Count":4,"Total":0,"Freq":{"a":3,"b":2,"c":2,"d":1},"Source":{"a":"x:2 y:1"}})";
    const std::string context = R"({"Type":"Context","Count":2,"Total":5,"Context":["p<Q>a</Q>", "q<Q>b</Q>"]})";
    const std::string cut = R"({"Type":"Freq","Count":4,"Total":0,"Freq":{"a":3,"b":2}})";
    struct Case {
        const std::string& golden;
        std::string answer;
        bool same;
    };
    const Case cases[] = {
        {freq, R"({"Type":"Freq","Count":4,"Total":0,"Freq":{"a":3,"c":2,"b":2,"d":1},"Source":{"a":"y:1 x:2"}})", true},
        {freq, R"({"Type":"Freq","Count":4,"Total":0,"Freq":{"a":3,"b":2,"d":2,"c":1},"Source":{"a":"x:2 y:1"}})", false},
        {freq, R"({"Type":"Freq","Count":4,"Total":0,"Freq":{"a":3,"b":2,"c":2,"d":1},"Source":{}})", false},
        {freq, R"({"Type":"Freq","Count":4,"Total":0,"Freq":{"a":3,"b":2,"c":2,"d":1},"Source":{"a":"x:1 y:2"}})", false},
        {freq, R"({"Type":"Freq","Count":4,"Total":0,"Freq":{"b":2,"a":3,"c":2,"d":1},"Source":{"a":"x:2 y:1"}})", false},
        {context, R"({"Type":"Context","Count":2,"Total":5,"Context":["q<Q>b</Q>", "p<Q>a</Q>"]})", true},
        {context, R"({"Type":"Context","Count":2,"Total":5,"Context":["p<Q>a</Q>", "r<Q>b</Q>"]})", false},
        {context, R"({"Type":"Context","Count":2,"Total":6,"Context":["p<Q>a</Q>", "q<Q>b</Q>"]})", false},
        {cut, R"({"Type":"Freq","Count":4,"Total":0,"Freq":{"a":3,"c":2}})", true},
        {cut, R"({"Type":"Freq","Count":4,"Total":0,"Freq":{"b":3,"a":2}})", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Canonical(c.golden) == Canonical(c.answer), c.same) << c.answer;
}

// The guide docs/query-language.md shows an excerpt of the answer of its
// examples on this index: the first rows of the answer, every context line
// cut at 36 characters, "…" marking a cut.

std::string CutLine(const std::string& line) {
    const size_t kCharacters = 36;
    size_t at = 0;
    for (size_t characters = 0; at < line.size() && characters < kCharacters; ++characters) {
        ++at;
        while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
    }
    return at < line.size() ? line.substr(0, at) + "…" : line;
}

// Whether the excerpt is the beginning of the answer: the first members of
// an object and the first rows of a list, in order, context lines cut.
bool BeginsWith(const cJSON* answer, const cJSON* excerpt) {
    if (cJSON_IsString(excerpt))
        return cJSON_IsString(answer) && CutLine(answer->valuestring) == excerpt->valuestring;
    if (!cJSON_IsArray(excerpt) && !cJSON_IsObject(excerpt)) return cJSON_Compare(answer, excerpt, true);
    if (cJSON_IsArray(answer) != cJSON_IsArray(excerpt) || cJSON_IsObject(answer) != cJSON_IsObject(excerpt))
        return false;
    const cJSON* row = answer->child;
    for (const cJSON* shown = excerpt->child; shown; shown = shown->next, row = row->next) {
        if (!row || (shown->string && std::string(shown->string) != row->string) || !BeginsWith(row, shown))
            return false;
    }
    return true;
}

TEST_F(GoldenAnswers, TheQueryGuideShowsTheSampleAnswers) {
    ASSERT_TRUE(built_);
    const std::string doc = qztest::ReadFile(qztest::DataDir() + "/../../docs/query-language.md");
    const std::string query = "\nQuery: `";
    const std::string shown = "```\nAnswer on the sample";
    int answers = 0;
    for (size_t at = doc.find(query); at != std::string::npos; at = doc.find(query, at + 1)) {
        const size_t start = at + query.size();
        const std::string text = doc.substr(start, doc.find('`', start) - start);
        const size_t program = doc.find("```lua\n", start);
        ASSERT_NE(program, std::string::npos) << text;
        const size_t end = doc.find("```", program + 7);
        if (doc.compare(end, shown.size(), shown) != 0) continue;
        const size_t json = doc.find("```json\n", end + shown.size()) + 8;
        const std::string excerpt = doc.substr(json, doc.find("\n```", json) - json);
        SCOPED_TRACE(text);
        const Json expected = ParseJson(excerpt);
        const std::string answer = Answer(text);
        const Json got = ParseJson(answer);
        ASSERT_TRUE(expected && got) << excerpt << "\n" << answer;
        EXPECT_TRUE(BeginsWith(got.get(), expected.get())) << "shown: " << excerpt << "\nanswer: " << answer;
        ++answers;
    }
    EXPECT_GE(answers, 35);
}

}  // namespace
