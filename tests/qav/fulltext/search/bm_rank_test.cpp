// Ranked search: query tokens, the BM25 contribution of one term, and the
// ranking over the real documents of tests/data/fulltext against a
// re-computation from the input files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <sstream>
#include <tuple>

#include "../build/build_fixture.h"
#include "qav/fulltext/build/split_line.h"
#include "qav/fulltext/search/bm_search.h"

namespace {

// Each case gives a query text, the words it should count and, per word, the indexes into fields
// it may match. In the first case "apple" appears once tagged /title and once untagged, so its
// count is 2 and its fields widen to {0, 1}. The tab and newline split words, and "2024" is
// dropped as a number. In "a/b/title" only the last slash takes the tag, so the word is "a/b". In
// "x/noun", "noun" is not a field, so x may match both.
TEST(CountQueryEx, CountsWordsWithTheirFields) {
    // Field numbers in the expected maps are positions in this list: 0 is title, 1 is abstract.
    const std::vector<std::string> fields = {"title", "abstract"};
    const struct {
        std::string text;
        qav::TermCounts counts;
        qav::TermFields allowed;
    } cases[] = {
        {"apple/title apple\t2024\n", {{"apple", 2}}, {{"apple", {0, 1}}}},
        {"apple/title  pear/abstract", {{"apple", 1}, {"pear", 1}}, {{"apple", {0}}, {"pear", {1}}}},
        {"x/noun a/b/title", {{"x", 1}, {"a/b", 1}}, {{"x", {0, 1}}, {"a/b", {0}}}},
        {"the/title 3.5 /title w/x", {}, {}},  // stop word, number, empty word, stop tag
    };
    for (const auto& c : cases) {
        qav::TermCounts counts;
        qav::TermFields allowed;
        // Fresh maps per case keep the counts of one text out of the next; "the" is passed as the
        // stop word and "x" as the stop tag.
        qav::CountQueryEx(c.text, fields, {"the"}, {"x"}, true, &counts, &allowed);
        EXPECT_EQ(counts, c.counts) << c.text;
        EXPECT_EQ(allowed, c.allowed) << c.text;
    }
}

// Read against the formula above Recompute with 1000 documents, df 10, tf 3, dl = avgdl = 100, qtf
// 1, k1 2, b 0.75 and k3 1: idf = ln(990.5 / 10.5 + 1) ≈ 4.5574, the tf part is 9 / (3 + 2 * 1) =
// 1.8 and the qtf part is 2 / 2 = 1, giving ≈ 8.2033.
TEST(ScoreTerm, FollowsTheBM25Formula) {
    EXPECT_NEAR(qav::ScoreTerm(1000, 10, 3, 100, 100, 1, 2, 0.75f, 1), 8.20328, 1e-4);
    // A field without an average length scores as if its average were 1.
    EXPECT_TRUE(std::isfinite(qav::ScoreTerm(1000, 10, 3, 100, 0, 1, 2, 0.75f, 1)));
    // Equality with an explicit average of 1 pins down which substitute is used, not only that the
    // result is finite.
    EXPECT_FLOAT_EQ(qav::ScoreTerm(1000, 10, 3, 100, 0, 1, 2, 0.75f, 1), qav::ScoreTerm(1000, 10, 3, 100, 1, 1, 2, 0.75f, 1));
}

// Field records of the input documents: tokens per (document, field).
struct Corpus {
    // Document names in input order, one per "#Global id=" line; index d here matches index d in
    // fields.
    std::vector<std::string> names;
    // Keys are field positions in the list ReadCorpus uses. An item before any group line lands
    // under -1, and an unknown group name lands under 2, the position std::find returns at the end
    // of the list.
    std::vector<std::map<int, std::vector<std::string>>> fields;  // per document
};

// Rebuilds, from the raw input text, the tokens the index should hold, so expected scores never
// depend on the engine being tested.
Corpus ReadCorpus(const std::vector<std::string>& inputs, const qav::StrSet& stopWords) {
    Corpus corpus;
    const std::vector<std::string> fieldNames = {"title", "abstract"};
    for (const std::string& input : inputs) {
        std::istringstream lines(input);
        std::string line;
        // Reset per input so a file's items never inherit the last group of the previous file.
        int field = -1;
        while (std::getline(lines, line)) {
            // rfind with position 0 is a prefix test: it only matches at the start of the line.
            if (line.rfind("#Global id=", 0) == 0) {
                // The id runs from after the 11-character prefix to the first ';'. "#Global
                // id=abc;rest" gives "abc"; with no ';', find gives npos and the whole rest of the
                // line is taken.
                corpus.names.push_back(line.substr(11, line.find(';') - 11));
                // Each new document starts with no fields; later items go to the back of the list.
                corpus.fields.emplace_back();
            } else if (line.rfind("#Group name=", 0) == 0) {
                // 12 is the length of "#Group name="; the field becomes the group name's position
                // in fieldNames.
                field = static_cast<int>(std::find(fieldNames.begin(), fieldNames.end(), line.substr(12)) -
                                         fieldNames.begin());
            } else if (line.rfind("Item:", 0) == 0) {
                // Same stop words and stop tag as the query side, so both split text the same way.
                for (const std::string& word : qav::bm::SplitLine(line.substr(5), stopWords, {"x"}, true))
                    corpus.fields.back()[field].push_back(word);
            }
        }
    }
    return corpus;
}

// score(D) = sum over fields f of D and query terms t in f of
// idf(t) * tf (k1 + 1) / (tf + k1 (1 - b + b dl / avgdl(f))) * qtf (k3 + 1) / (qtf + k3)
std::map<std::string, double> Recompute(const Corpus& corpus, const std::vector<std::string>& query) {
    // The same k1, b and k3 that the ScoreTerm test passes.
    const double k1 = 2, b = 0.75, k3 = 1;
    const double n = static_cast<double>(corpus.names.size());
    // Per field: tokens is the total token count over documents, and records is the number of
    // documents that have that field; their quotient is avgdl.
    std::map<int, double> tokens, records;
    // Document frequency counts documents, not fields: a word in both the title and the abstract
    // of one document adds it once.
    std::map<std::string, std::set<size_t>> docsOf;
    for (size_t d = 0; d < corpus.fields.size(); ++d)
        for (const auto& [field, words] : corpus.fields[d]) {
            tokens[field] += static_cast<double>(words.size());
            ++records[field];
            for (const std::string& word : words) docsOf[word].insert(d);
        }
    // A repeated query term is scored once with qtf 2, not twice with qtf 1.
    std::map<std::string, int> qtf;
    for (const std::string& term : query) ++qtf[term];
    std::map<std::string, double> scores;
    for (size_t d = 0; d < corpus.fields.size(); ++d)
        for (const auto& [field, words] : corpus.fields[d]) {
            // The average is floored: 250 tokens over 40 records gives 6.25, used as 6.
            const double avgdl = std::floor(tokens[field] / records[field]);
            const double dl = static_cast<double>(words.size());
            for (const auto& [term, q] : qtf) {
                const double tf = static_cast<double>(std::count(words.begin(), words.end(), term));
                // Only documents whose field holds a query term get an entry, so the keys of
                // scores are exactly the matching documents.
                if (tf == 0) continue;
                const double df = static_cast<double>(docsOf[term].size());
                const double idf = std::log((n - df + 0.5) / (df + 0.5) + 1);
                // Contributions add up over fields, so a term in both the title and the abstract
                // counts twice for one document.
                scores[corpus.names[d]] +=
                    idf * tf * (k1 + 1) / (tf + k1 * (1 - b + b * dl / avgdl)) * q * (k3 + 1) / (q + k3);
            }
        }
    return scores;
}

// Builds an index from the three test inputs for each test, loads it into a BM engine, and keeps
// the corpus parsed from the same inputs for expected results.
class RealDocumentsRanking : public testing::Test {
protected:
    void SetUp() override {
        const std::string data = qztest::DataDir() + "/fulltext/";
        std::vector<std::string> inputs;
        for (int i = 0; i < 3; ++i) inputs.push_back(qztest::ReadFile(data + "input_0" + std::to_string(i) + ".txt"));
        std::string config = qztest::ReadFile(data + "config.txt");
        const std::string stopName = "\"stopwords.txt\"";
        // The config names the stop word file relatively; it is rewritten to the full data path.
        config.replace(config.find(stopName), stopName.size(), "\"" + data + "stopwords.txt\"");
        // A result other than 1 fails setup and prints the build log.
        ASSERT_EQ(build_.Run(config, inputs), 1) << build_.log;
        qav::StrSet stopWords;
        std::istringstream stopLines(qztest::ReadFile(data + "stopwords.txt"));
        // One stop word per line.
        for (std::string word; std::getline(stopLines, word);) stopWords.insert(word);
        corpus_ = ReadCorpus(inputs, stopWords);
        ASSERT_TRUE(qav_bm_test::LoadFullTextEngine(engine_, build_.index()));
        // PidIdx maps names to keys; it is inverted so results, which carry keys, can be named.
        for (const auto& [name, key] : engine_.PidIdx()) nameOf_[key] = name;
        // The search reads the engine through this global, so it is set before BMSearchInit;
        // TearDown resets it.
        qav::g_pBMEngine = &engine_;
        ASSERT_TRUE(search_.BMSearchInit());
    }
    void TearDown() override {
        search_.BMSearchExit();
        qav::g_pBMEngine = nullptr;
        // The engine type global is also put back to structured so the next test starts from it.
        qav::g_nEngineType = qav::kEngineStructured;
    }
    // Twenty queries: ten single terms and ten pairs, spread over the terms
    // that some but not all documents hold.
    std::vector<std::vector<std::string>> Queries() const {
        std::map<std::string, std::set<size_t>> docsOf;
        for (size_t d = 0; d < corpus_.fields.size(); ++d)
            for (const auto& [field, words] : corpus_.fields[d])
                for (const std::string& word : words) docsOf[word].insert(d);
        std::vector<std::string> terms;
        for (const auto& [term, docs] : docsOf)
            if (docs.size() >= 2 && docs.size() < corpus_.names.size()) terms.push_back(term);
        std::vector<std::vector<std::string>> queries;
        // With at least 20 terms, every index stays in range: the largest, 19 * step + step / 2,
        // is below 20 * step. For example, 100 terms give step 5, so query 10 is {terms[50],
        // terms[52], terms[50]}.
        const size_t step = terms.size() / 20;
        for (size_t i = 0; i < 20; ++i) {
            // Queries 0 to 9 are single terms. Queries 10 to 19 repeat their first term, so it has
            // qtf 2.
            if (i < 10) queries.push_back({terms[i * step]});
            else queries.push_back({terms[i * step], terms[i * step + step / 2], terms[i * step]});
        }
        return queries;
    }

    qav_bm_test::TestBuild build_;
    Corpus corpus_;
    qav::CBMEngine engine_;
    qav::CBMSearch search_;
    // Keys hold the shard in the high 32 bits and the offset in the low 32 bits.
    std::map<int64_t, std::string> nameOf_;
};

TEST_F(RealDocumentsRanking, TopTenAndScoresEqualARecomputation) {
    const std::vector<std::vector<std::string>> queries = Queries();
    ASSERT_EQ(queries.size(), 20u);
    for (const std::vector<std::string>& query : queries) {
        std::string text;
        for (const std::string& term : query) text += term + " ";
        const std::map<std::string, double> expected = Recompute(corpus_, query);
        ASSERT_FALSE(expected.empty());

        // Captured output keeps the search's printing out of the test log; it is discarded.
        testing::internal::CaptureStdout();
        // The four steps run in order: look up the terms, collect candidates, score them, then
        // merge per document.
        ASSERT_TRUE(search_.CountAndLookUp(text));
        search_.GetCandidateDoc(0);
        search_.CalCandidateDoc(0);
        search_.MergeCandidateDoc();
        // The merged records are copied out of the work area before BM25 searches again.
        std::vector<qav::CBMOneDoc> merged(search_.m_BMDoc.m_Merged.begin(), search_.m_BMDoc.m_Merged.end());
        qav::CBMRet* top = search_.BM25(text, 10, 0);
        testing::internal::GetCapturedStdout();
        // One merged record per matching document, so the counts agree.
        ASSERT_EQ(merged.size(), expected.size()) << qztest::Utf8(text);
        for (const qav::CBMOneDoc& doc : merged)
            EXPECT_NEAR(doc.score, expected.at(nameOf_.at(doc.docKey)), 1e-4) << qztest::Utf8(text);

        // The slot holds the ten best documents, best first.
        ASSERT_NE(top, nullptr);
        std::vector<double> best;
        for (const auto& [name, score] : expected) best.push_back(score);
        // Reverse iterators make the ascending sort put the highest score first.
        std::sort(best.rbegin(), best.rend());
        best.resize(std::min<size_t>(best.size(), 10));
        ASSERT_EQ(top->m_nDocNum, static_cast<int32_t>(best.size()));
        for (int32_t i = 0; i < top->m_nDocNum; ++i) {
            const std::string& name = nameOf_.at(qav::bm::DocKey((*top)[i].shard, (*top)[i].docOffset));
            // Scores, not names, are compared at each rank, so documents with tied scores may come
            // in either order.
            EXPECT_NEAR(expected.at(name), best[static_cast<size_t>(i)], 1e-4) << qztest::Utf8(text) << " #" << i;
        }
        // Clearing hands the slot back before the next query.
        top->Clear();
    }
}

// A ranked search finds its documents without a list of every candidate
// record; they are those the steps of collection, scoring and merging give,
// in the order of their scores, record for record, for every document or a
// page of the n best, whatever fields the words are limited to.
TEST_F(RealDocumentsRanking, RankedDocumentsAreThoseOfTheSteps) {
    using Record = std::tuple<int, uint32_t, uint32_t, int>;
    // n of -1 asks for every ranked record; a record is (shard, term-list offset, document offset,
    // field).
    auto ranked = [this](const std::string& text, int32_t n) {
        std::vector<Record> out;
        testing::internal::CaptureStdout();
        qav::CBMRet* ret = search_.BM25(text, n, 0);
        testing::internal::GetCapturedStdout();
        for (int32_t i = 0; ret && i < ret->m_nDocNum; ++i)
            out.emplace_back((*ret)[i].shard, (*ret)[i].termListOffset, (*ret)[i].docOffset, (*ret)[i].field);
        if (ret) ret->Clear();
        return out;
    };
    // Builds the expected ranking from the separate steps, in the same record shape as ranked.
    auto stepped = [this](const std::string& text) {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(search_.CountAndLookUp(text));
        search_.GetCandidateDoc(0);
        search_.CalCandidateDoc(0);
        search_.MergeCandidateDoc();
        testing::internal::GetCapturedStdout();
        std::vector<qav::CBMOneDoc> merged(search_.m_BMDoc.m_Merged.begin(), search_.m_BMDoc.m_Merged.end());
        // The work area is emptied so the next BM25 call does not see these candidates.
        search_.m_BMDoc.clear();
        // A stable sort keeps merge order among equal scores, which the ranked search must
        // reproduce exactly.
        std::stable_sort(merged.begin(), merged.end(),
                         [](const qav::CBMOneDoc& a, const qav::CBMOneDoc& b) { return a.score > b.score; });
        std::vector<Record> out;
        for (const qav::CBMOneDoc& doc : merged)
            out.emplace_back(static_cast<int>(doc.docKey >> 32), static_cast<uint32_t>(doc.fieldKey),
                             static_cast<uint32_t>(doc.docKey), doc.field);
        return out;
    };
    size_t compared = 0;
    for (const std::vector<std::string>& query : Queries()) {
        for (const char* tag : {"", "/title", "/abstract"}) {
            std::string text;
            // Only the second word takes the tag: {"p", "q", "p"} with "/title" gives "p q/title p
            // ", and single-term queries stay untagged.
            for (size_t i = 0; i < query.size(); ++i) text += query[i] + (i == 1 ? tag : "") + " ";
            const std::vector<Record> all = stepped(text);
            EXPECT_EQ(ranked(text, -1), all) << qztest::Utf8(text);
            for (const int32_t n : {1, 3, 10}) {
                const std::vector<Record> best = ranked(text, n);
                // A page is the first n records of the full ranking, or all of them when fewer
                // exist.
                const size_t expected = std::min(all.size(), static_cast<size_t>(n));
                ASSERT_EQ(best.size(), expected) << qztest::Utf8(text) << " n " << n;
                EXPECT_TRUE(std::equal(best.begin(), best.end(), all.begin())) << qztest::Utf8(text) << " n " << n;
                compared += expected;
            }
        }
    }
    // Guards against queries so sparse that the page checks compare almost nothing.
    EXPECT_GT(compared, 100u);
}

// Mode -1 asks for documents holding every term, mode 0 for any term, mode 50 for the rarer term
// of two. Mode 10 yields nothing for two terms but everything for one.
TEST_F(RealDocumentsRanking, ModesCollectTheirDocuments) {
    const std::vector<std::vector<std::string>> queries = Queries();
    const std::string a = queries[10][0];
    const std::string b = queries[10][1];
    auto docsWith = [&](const std::string& term) {
        std::set<std::string> names;
        for (size_t d = 0; d < corpus_.fields.size(); ++d)
            for (const auto& [field, words] : corpus_.fields[d])
                if (std::count(words.begin(), words.end(), term)) names.insert(corpus_.names[d]);
        return names;
    };
    auto ranked = [&](const std::string& text, int32_t mode) {
        testing::internal::CaptureStdout();
        qav::CBMRet* slot = search_.BM25(text, -1, mode);
        testing::internal::GetCapturedStdout();
        std::set<std::string> names;
        for (int32_t i = 0; slot && i < slot->m_nDocNum; ++i)
            names.insert(nameOf_.at(qav::bm::DocKey((*slot)[i].shard, (*slot)[i].docOffset)));
        if (slot) slot->Clear();
        return names;
    };
    std::set<std::string> both, either = docsWith(a);
    // either starts as a's documents. Each of b's documents goes to both if a has it and to either
    // otherwise, so either ends as the union and both as the intersection.
    for (const std::string& name : docsWith(b)) (docsWith(a).count(name) ? both : either).insert(name);
    EXPECT_EQ(ranked(a + " " + b, -1), both);
    EXPECT_EQ(ranked(a + " " + b, 0), either);
    // Three terms intersect exactly too.
    const std::string c = queries[11][0];
    std::set<std::string> all;
    for (const std::string& name : both)
        if (docsWith(c).count(name)) all.insert(name);
    EXPECT_EQ(ranked(a + " " + b + " " + c, -1), all);
    // The rarer half of two terms.
    const std::string rarer = docsWith(a).size() <= docsWith(b).size() ? a : b;
    // Skipped when the two terms are equally rare, since then neither is the rarer.
    if (docsWith(a).size() != docsWith(b).size()) {
        EXPECT_EQ(ranked(a + " " + b, 50), docsWith(rarer));
    }
    EXPECT_EQ(ranked(a + " " + b, 10), std::set<std::string>{});
    EXPECT_EQ(ranked(a, 10), docsWith(a));
    // A query with no known term gives no slot at all, not an empty one.
    EXPECT_EQ(search_.BM25("nosuchterm", 10, 0), nullptr);
}

TEST_F(RealDocumentsRanking, NamePrefixesFindEveryDocumentOfThatPrefix) {
    ASSERT_EQ(nameOf_.size(), corpus_.names.size());
    for (const std::string& prefix :
         std::vector<std::string>{"r", "r00000", "r00001", corpus_.names[3], corpus_.names[7] + ";" + corpus_.names[0]}) {
        std::set<int64_t> expected;
        for (const auto& [key, name] : nameOf_)
            if (prefix.find(';') == std::string::npos ? name.rfind(prefix, 0) == 0
                                                      : (name == corpus_.names[7] || name == corpus_.names[0]))
                expected.insert(key);
        ASSERT_FALSE(expected.empty()) << prefix;
        // Values are cleared so only this call's results are compared.
        search_.m_pFSTSearch->m_Values.clear();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(search_.GetFSTCandidateDoc(prefix));
        testing::internal::GetCapturedStdout();
        const std::vector<uint64_t>& values = search_.m_pFSTSearch->m_Values;
        EXPECT_EQ(std::set<int64_t>(values.begin(), values.end()), expected) << prefix;
        // Equal sizes show the values hold no duplicates.
        EXPECT_EQ(values.size(), expected.size()) << prefix;
    }
}

TEST_F(RealDocumentsRanking, KeyWordScoresTermsByIdfAndQueryFrequency) {
    const std::vector<std::vector<std::string>> queries = Queries();
    const std::string rare = queries[0][0];
    const std::string other = queries[5][0];
    std::vector<std::string> words;
    std::vector<float> scores;
    // The unknown term is dropped; other appears twice, so its qtf is 2.
    ASSERT_TRUE(search_.KeyWord(rare + " " + other + " " + other + " nosuchterm", -1, &words, &scores));
    ASSERT_EQ(words.size(), 2u);
    std::map<std::string, float> expected;
    for (const std::string& term : {rare, other}) {
        const float qtf = term == other ? 2 : 1;
        const auto* node = engine_.FindTerm(term);
        // With k3 of 1, the weight is idf times 2 * qtf / (1 + qtf): qtf 1 gives 1 and qtf 2 gives
        // 4/3.
        expected[term] = 2 * qtf / (1 + qtf) * engine_.No2Idf(static_cast<int32_t>(node->termNumber));
    }
    EXPECT_GE(scores[0], scores[1]);
    for (size_t i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(scores[i], expected.at(words[i])) << i;
    const std::string best = words[0];
    // An n of 1 keeps only the top-scoring word.
    ASSERT_TRUE(search_.KeyWord(rare + " " + other + " " + other, 1, &words, &scores));
    EXPECT_EQ(words, std::vector<std::string>{best});
    // When no word is known, the call fails and leaves the word list empty.
    EXPECT_FALSE(search_.KeyWord("nosuchterm", -1, &words, &scores));
    EXPECT_TRUE(words.empty());
}

TEST_F(RealDocumentsRanking, TwoTextsRankTheDocumentsBothCollect) {
    const std::vector<std::vector<std::string>> queries = Queries();
    const std::string a = queries[10][0];
    const std::string b = queries[10][1];
    testing::internal::CaptureStdout();
    // This form takes two separate texts, each with its own mode argument, and a final page size
    // of -1.
    qav::CBMRet* joined = search_.BM25(a, 0, b, 0, -1);
    ASSERT_NE(joined, nullptr);
    auto keysOf = [](const qav::CBMRet& slot) {
        std::vector<int64_t> keys;
        for (int32_t i = 0; i < slot.m_nDocNum; ++i) keys.push_back(qav::bm::DocKey(slot[i].shard, slot[i].docOffset));
        return keys;
    };
    const std::vector<int64_t> got = keysOf(*joined);
    joined->Clear();
    qav::CBMRet* both = search_.BM25(a + " " + b, -1, -1);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(both, nullptr);
    // The same documents in the same order: both rank by the two terms.
    EXPECT_EQ(got, keysOf(*both));
    // If either text finds nothing, there is no slot.
    EXPECT_EQ(search_.BM25(a, 0, "nosuchterm", 0, -1), nullptr);
}

TEST_F(RealDocumentsRanking, ThreadedScoringEqualsScoringOnOneThread) {
    const std::vector<std::vector<std::string>> queries = Queries();
    const std::string text = queries[12][0] + " " + queries[12][1] + " " + queries[3][0];
    testing::internal::CaptureStdout();
    ASSERT_TRUE(search_.CountAndLookUp(text));
    search_.GetCandidateDoc(0);
    testing::internal::GetCapturedStdout();
    ASSERT_GT(search_.m_BMDoc.m_vBMCandidateDoc.size(), 4u);  // more candidates than threads
    // Both scorers must start from the same unscored candidates, so this copy restores them.
    const std::vector<qav::CBMOneDoc> unscored = search_.m_BMDoc.m_vBMCandidateDoc;
    search_.CalCandidateDoc(0);
    const std::vector<qav::CBMOneDoc> single = search_.m_BMDoc.m_vBMCandidateDoc;
    search_.m_BMDoc.m_vBMCandidateDoc = unscored;
    search_.CalCandidateDocEx(0);
    ASSERT_EQ(search_.m_BMDoc.m_vBMCandidateDoc.size(), single.size());
    for (size_t i = 0; i < single.size(); ++i) {
        EXPECT_GT(single[i].score, 0.0f);
        // Scores are compared for exact equality, not within a tolerance.
        EXPECT_EQ(search_.m_BMDoc.m_vBMCandidateDoc[i].score, single[i].score) << i;
    }
}

TEST_F(RealDocumentsRanking, SetMergesOverSeveralShardsLoseNothing) {
    // Documents of different shards share offsets (each shard starts at 0),
    // so only the exact (shard, offset) key keeps them apart.
    std::set<int> shards;
    std::set<uint32_t> offsets;
    for (const auto& [key, name] : nameOf_) {
        shards.insert(static_cast<int>(key >> 32));
        offsets.insert(static_cast<uint32_t>(key));
    }
    ASSERT_GE(shards.size(), 3u);
    // Fewer distinct offsets than documents shows that some offset is reused across shards.
    ASSERT_LT(offsets.size(), nameOf_.size());

    auto docsWith = [&](const std::string& term) {
        std::set<std::string> names;
        for (size_t d = 0; d < corpus_.fields.size(); ++d)
            for (const auto& [field, words] : corpus_.fields[d])
                if (std::count(words.begin(), words.end(), term)) names.insert(corpus_.names[d]);
        return names;
    };
    // A slot holds a record per (document, field) posting: the documents
    // are compared as a set.
    auto namesOf = [&](const qav::CBMRet* slot) {
        std::set<std::string> names;
        for (int32_t i = 0; slot && i < slot->m_nDocNum; ++i)
            names.insert(nameOf_.at(qav::bm::DocKey((*slot)[i].shard, (*slot)[i].docOffset)));
        // A sorted vector lets the result be compared with the outputs of the set algorithms.
        return std::vector<std::string>(names.begin(), names.end());
    };
    const std::vector<std::vector<std::string>> queries = Queries();
    for (size_t q = 10; q < queries.size(); ++q) {
        const std::string& a = queries[q][0];
        const std::string& b = queries[q][1];
        const std::set<std::string> inA = docsWith(a), inB = docsWith(b);
        std::vector<std::string> both, either, onlyA;
        std::set_intersection(inA.begin(), inA.end(), inB.begin(), inB.end(), std::back_inserter(both));
        std::set_union(inA.begin(), inA.end(), inB.begin(), inB.end(), std::back_inserter(either));
        std::set_difference(inA.begin(), inA.end(), inB.begin(), inB.end(), std::back_inserter(onlyA));
        const struct {
            // Each case names a merge that takes the handles of two slots and returns the merged
            // slot.
            qav::CBMRet* (qav::CBMSearch::*merge)(int64_t, int64_t);
            const std::vector<std::string>& expected;
        } cases[] = {{&qav::CBMSearch::GetBMDoc_AND, both}, {&qav::CBMSearch::GetBMDoc_OR, either}, {&qav::CBMSearch::GetBMDoc_NOT, onlyA}};
        for (const auto& c : cases) {
            const qav::CBMRet* first = search_.GetBMDoc(a, 0);
            const qav::CBMRet* second = search_.GetBMDoc(b, 0);
            ASSERT_TRUE(first && second);
            EXPECT_EQ(namesOf(first), std::vector<std::string>(inA.begin(), inA.end()));
            qav::CBMRet* out = (search_.*c.merge)(first->handle(), second->handle());
            EXPECT_EQ(namesOf(out), c.expected) << qztest::Utf8(a) << " " << qztest::Utf8(b);
            // Slots 1 to 3 are cleared so each case starts with free slots.
            for (int number = 1; number <= 3; ++number) search_.Slot(number).Clear();
        }
    }
}

TEST_F(RealDocumentsRanking, AFullCandidateListStopsOnlyItsOwnSearch) {
    const std::vector<std::vector<std::string>> queries = Queries();
    const std::string a = queries[10][0];
    const std::string b = queries[12][0];
    const std::string c = queries[14][0];
    auto count = [&](const std::string& text) {
        testing::internal::CaptureStdout();
        qav::CBMRet* slot = search_.BM25(text, -1, 0);
        testing::internal::GetCapturedStdout();
        const int32_t documents = slot ? slot->m_nDocNum : -1;
        if (slot) slot->Clear();
        return documents;
    };
    // Document count under the normal capacity, used as a reference after the cap is lifted.
    const int32_t whole = count(b + " " + c);
    // A capacity of 1 cuts this search to one document and marks overflow.
    engine_.m_Config.m_SizeInfo.MaxAtomSearchRetSize = 1;
    EXPECT_EQ(count(a + " " + b), 1);
    EXPECT_TRUE(search_.m_bOverflow);
    engine_.m_Config.m_SizeInfo.MaxAtomSearchRetSize = 102400;
    // Once the capacity is restored, a later search is whole again and the overflow mark is reset.
    EXPECT_EQ(count(b + " " + c), whole);
    EXPECT_FALSE(search_.m_bOverflow);
}

// A page of the n best keeps n documents however many records its terms
// have: the candidate capacity that cuts a page of every document leaves it
// whole, exact and not marked approximate.
TEST_F(RealDocumentsRanking, APageOfTheBestIsNotCutByTheCandidateCapacity) {
    const std::vector<std::vector<std::string>> queries = Queries();
    const std::string text = queries[12][0] + " " + queries[12][1] + " " + queries[3][0];
    struct Page {
        std::vector<std::pair<int64_t, int64_t>> records;  // document and field-record keys
        bool approximate = false;
    };
    auto page = [&](int32_t n) {
        Page out;
        testing::internal::CaptureStdout();
        qav::CBMRet* slot = search_.BM25(text, n, 0);
        testing::internal::GetCapturedStdout();
        for (int32_t i = 0; slot && i < slot->m_nDocNum; ++i)
            out.records.emplace_back(qav::bm::DocKey((*slot)[i].shard, (*slot)[i].docOffset),
                                     qav::bm::DocKey((*slot)[i].shard, (*slot)[i].termListOffset));
        out.approximate = slot && slot->m_bApproximate;
        if (slot) slot->Clear();
        return out;
    };
    const Page whole = page(3);
    ASSERT_EQ(whole.records.size(), 3u);
    // A capacity of 2 is below the page of 3, but the page must still come back whole and
    // identical.
    engine_.m_Config.m_SizeInfo.MaxAtomSearchRetSize = 2;
    const Page capped = page(3);
    EXPECT_EQ(capped.records, whole.records);
    EXPECT_FALSE(capped.approximate);
    EXPECT_FALSE(search_.m_bOverflow);
    // Asking for every document under the same cap gives only 2 records, flagged approximate.
    const Page every = page(-1);
    EXPECT_EQ(every.records.size(), 2u);
    EXPECT_TRUE(every.approximate);
    // The capacity is put back to the same value the overflow test uses.
    engine_.m_Config.m_SizeInfo.MaxAtomSearchRetSize = 102400;
}

}  // namespace
