// The query road on the committed English sample: the engine asks the parser
// script for English (texts are whole words, a quoted text holds several),
// and the answers are compared with a reading of the corpus file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "include/qavlib.h"
#include "sample_oracle.h"
#include "service_fixture.h"
#include "support/test_support.h"

namespace {

using qztest::OracleCorpus;
using qztest::OracleWord;
using qztest::Json;

// Fixture shared by the whole suite: the index and the oracle are built once from the same corpus
// files, so every query is answered by the engine and by a direct reading of identical data.
class EnglishQueryRoad : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new qztest::TempDir;
        const std::string sample = qztest::DataDir() + "/sample_en";
        // The oracle splits clauses at "," and "." only, the English sample's separators.
        s_oracle = new OracleCorpus(sample + "/corpus.lst", {",", "."});
        std::string list;
        for (const std::string& file : s_oracle->files()) list += file + "\n";
        // The index is listed from the oracle's own files, one path per line; an empty name means
        // the build failed.
        s_index = qztest::BuildListedIndex(*s_dir, "index", list);
    }
    static void TearDownTestSuite() {
        // The engine is shut down before the oracle and the temporary directory it was built in
        // are deleted.
        QAV_Exit();
        delete s_oracle;
        delete s_dir;
    }
    // A failed build stops each test here instead of querying an index that does not exist.
    void SetUp() override { ASSERT_FALSE(s_index.empty()); }

    static Json Answer(const std::string& query) { return qztest::QueryJson(s_index, query); }

    static qztest::TempDir* s_dir;
    static OracleCorpus* s_oracle;
    static std::string s_index;
};

qztest::TempDir* EnglishQueryRoad::s_dir = nullptr;
OracleCorpus* EnglishQueryRoad::s_oracle = nullptr;
std::string EnglishQueryRoad::s_index;

// Words of a sentence from i on that a query matches: the hit's length, or 0.
using Match = std::function<int(const std::vector<OracleWord>& words, size_t i)>;

TEST_F(EnglishQueryRoad, WordsTagsAndQuotedTextsMatchTheCorpus) {
    // Past a sentence's end this yields a default word, so a case can look at word i + 1 at the
    // last word without indexing past the vector.
    const auto at = [](const std::vector<OracleWord>& w, size_t i) { return i < w.size() ? w[i] : OracleWord{}; };
    const std::pair<const char*, Match> cases[] = {
        {"the", [&](const auto& w, size_t i) { return at(w, i).text == "the" ? 1 : 0; }},
        {"<DT>river",
         [&](const auto& w, size_t i) { return at(w, i).tag == "DT" && at(w, i + 1).text == "river" ? 2 : 0; }},
        {"\"the river\"",
         [&](const auto& w, size_t i) { return at(w, i).text == "the" && at(w, i + 1).text == "river" ? 2 : 0; }},
        {"My/\"PRP$\" sister",
         [&](const auto& w, size_t i) {
             // The first word must match both its text and its tag, so a hit of "My" under another
             // tag is not counted.
             return at(w, i).text == "My" && at(w, i).tag == "PRP$" && at(w, i + 1).text == "sister" ? 2 : 0;
         }},
        {"<JJ> <NN>",
         [&](const auto& w, size_t i) { return at(w, i).tag == "JJ" && at(w, i + 1).tag == "NN" ? 2 : 0; }},
    };
    // Each case scans every start word of every sentence, a brute-force count of its hits.
    for (const auto& [query, match] : cases) {
        SCOPED_TRACE(query);
        std::set<int> sentences;
        std::map<std::string, int> texts;
        for (int s = 0; s < static_cast<int>(s_oracle->sentences().size()); ++s) {
            const auto& words = s_oracle->sentences()[s].words;
            for (size_t i = 0; i < words.size(); ++i) {
                if (const int length = match(words, i)) {
                    sentences.insert(s);
                    // Hits are tallied by their text, words i to i + length, as the count answer
                    // ranks them.
                    ++texts[s_oracle->Text(s, static_cast<int>(i), static_cast<int>(i) + length)];
                }
            }
        }
        ASSERT_FALSE(sentences.empty()) << "the sample has no hit";
        // A count sums the hits of the 100 most frequent hit texts.
        std::vector<int> counts;
        for (const auto& entry : texts) counts.push_back(entry.second);
        // Sorted descending: with counts {5, 3, 1}, fewer than 100 texts, top sums all nine hits.
        std::sort(counts.rbegin(), counts.rend());
        int top = 0;
        for (size_t i = 0; i < counts.size() && i < 100; ++i) top += counts[i];

        // One page of up to 200000 rows; Total counts sentences with hits, not hits.
        const Json context = Answer(std::string(query) + " => ctx -1 0 200000");
        ASSERT_TRUE(context);
        EXPECT_EQ(static_cast<int>(sentences.size()), cJSON_GetObjectItem(context.get(), "Total")->valueint);
        const Json count = Answer(std::string(query) + " => count");
        ASSERT_TRUE(count);
        const cJSON* rows = cJSON_GetObjectItem(count.get(), "Freq");
        // A count without limit ranges answers a single row.
        ASSERT_EQ(1, cJSON_GetArraySize(rows));
        EXPECT_EQ(top, cJSON_GetArrayItem(rows, 0)->valueint);
    }
}

}  // namespace
