// The operations of the ranked search that no query function calls, each
// through its own interface: the scoring variants against their formulas
// recomputed in double precision, the term frequency of a record, a query's
// join, the ranked order of merged candidates and the counting of lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "include/qavlib_fulltext.h"
#include "qav/fulltext/format/bm_files.h"
#include "qav/fulltext/search/bm_search.h"

namespace {

class FullTextVariants : public testing::Test {
protected:
    void SetUp() override {
        qav::CSizeInfo& sizes = engine_.m_Config.m_SizeInfo;
        sizes.BM_K1 = 1.2f;
        sizes.BM_K2 = 7;
        sizes.BM_B = 0.75f;
        sizes.BM25F_B = 0.4f;
        qav::g_pBMEngine = &engine_;
    }
    void TearDown() override { qav::g_pBMEngine = nullptr; }

    static double Idf(double n, double df) { return std::log((n - df + 0.5) / (df + 0.5) + 1); }

    qav::CBMEngine engine_;
    qav::CBMSearch search_;
};

struct Counts {
    int tf, df, n, dl, avgdl;
};
const Counts kCounts[] = {{1, 1, 100, 10, 10}, {3, 40, 100, 25, 12}, {12, 99, 100, 3, 30}, {4095, 7, 88000, 400, 173}};

TEST_F(FullTextVariants, ScoringVariantsFollowTheirFormulas) {
    const double k1 = 1.2, b = 0.75, k3 = 7, bf = 0.4;
    testing::internal::CaptureStdout();
    for (const Counts& c : kCounts) {
        SCOPED_TRACE(testing::Message() << c.tf << " " << c.df << " " << c.n << " " << c.dl << " " << c.avgdl);
        const double idf = Idf(c.n, c.df);
        const double word = 2 * idf * (k1 + 1) * c.tf / ((c.dl * b / c.avgdl + 1 - b) * k1 + c.tf);
        EXPECT_NEAR(search_.ScoreWord(c.tf, c.df, c.n, c.dl, c.avgdl, 0), word, 1e-5 * std::fabs(word) + 1e-6);

        const double w = 10;
        const double t = c.tf * w / (c.dl * bf / c.avgdl + 1 - bf);
        const double f = idf * t / (k1 + t);
        EXPECT_NEAR(search_.ScoreWordBM25F(0, c.tf, c.df, c.n, c.dl, c.avgdl, 10), f, 1e-5 * f + 1e-6);

        const double i = std::log(static_cast<double>(c.n / (c.df + 1)));
        const double lucene = std::sqrt(c.tf) * (i + 1) * (i + 1) * 1.5 / std::sqrt(c.dl);
        EXPECT_NEAR(search_.ScoreWordLucene(c.tf, c.df, c.n, c.dl, 1.5f), lucene, 1e-5 * lucene + 1e-6);

        const int qtf = 2;
        const double bm25 = idf * (c.tf * (k1 + 1) / ((1 - b + c.dl * b / c.avgdl) * k1 + c.tf)) *
                            (qtf * (k3 + 1) / (qtf + k3));
        EXPECT_NEAR(search_.ScoreWordLuceneBM25(c.tf, c.df, c.n, c.dl, c.avgdl, qtf), bm25, 1e-5 * bm25 + 1e-6);
    }
    const std::string log = testing::internal::GetCapturedStdout();
    // ScoreWord logs its arguments, then idf, the saturation part and 2.
    EXPECT_NE(log.find("1\t1\t100\t10\t10\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\t2.000000\n"), std::string::npos) << log;
}

TEST_F(FullTextVariants, TermFrequencyOfARecordOrAbsent) {
    // u32 count, then entries ascending by term number.
    std::string record("\3\0\0\0", 4);
    for (const auto& [term, tf] : std::vector<std::pair<uint32_t, uint32_t>>{{2, 5}, {9, 0x123}, {40, 0}})
        qav::bm::WriteEncode(term, tf, record);
    const std::vector<unsigned char> bytes(record.begin(), record.end());
    EXPECT_EQ(qav::GetTermFreq(bytes, 2), 5);
    EXPECT_EQ(qav::GetTermFreq(bytes, 9), 0x123);
    EXPECT_EQ(qav::GetTermFreq(bytes, 40), 0);
    EXPECT_EQ(qav::GetTermFreq(bytes, 3), -1);
    EXPECT_EQ(qav::GetTermFreq({}, 2), -1);
}

TEST_F(FullTextVariants, JoinedQueriesAndRankedCandidates) {
    qav::bm::CHashNodeBM a, b, c;
    a.name = "a";
    b.name = "b";
    c.name = "c";
    qav::CBMQuery first, second, joined;
    first.m_Items = {{&a, 1, nullptr}, {&b, 2, nullptr}};
    second.m_Items = {{&c, 3, nullptr}};
    joined.JoinQuery(first, second);
    ASSERT_EQ(joined.m_Items.size(), 3u);
    EXPECT_EQ(joined.m_Items[0].node, &a);
    EXPECT_EQ(joined.m_Items[2].node, &c);
    EXPECT_EQ(joined.m_Items[2].qtf, 3);

    // Fields of one document merge; documents then go by score, larger first.
    auto candidate = [](int64_t doc, float score) {
        qav::CBMOneDoc one;
        one.docKey = doc;
        one.score = score;
        return one;
    };
    search_.m_BMDoc.m_vBMCandidateDoc = {candidate(1, 0.5f), candidate(2, 2), candidate(1, 2), candidate(3, 1)};
    search_.SortCandidateDoc();
    std::vector<std::pair<int64_t, float>> order;
    for (const qav::CBMOneDoc& one : search_.m_BMDoc.m_Merged) order.emplace_back(one.docKey, one.score);
    EXPECT_EQ(order, (std::vector<std::pair<int64_t, float>>{{1, 2.5f}, {2, 2}, {3, 1}}));
    testing::internal::CaptureStdout();
    qav::printBMDoc(search_.m_BMDoc.m_Merged[0]);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DocID:1\tFieldID:0\tScore:2.500000\n");
}

TEST_F(FullTextVariants, QueryLinesAreCounted) {
    engine_.m_Config.m_StopWord = {"the", "x"};
    engine_.m_Config.m_DelNumber = true;
    std::map<std::string, int> terms{{"cat", 1}};
    const std::vector<std::string> lines = {"the cat/n sat\t2024 3.5/m", "cat/x dog/n", "not counted"};
    // Through the exported entry: the loaded engine's stop words and numbers.
    EXPECT_TRUE(CBMSearch::CountQuery(lines, 2, terms));
    EXPECT_EQ(terms, (std::map<std::string, int>{{"cat", 2}, {"dog", 1}, {"sat", 1}}));

    // The posting cache of the loaded engine is freed through its entry.
    engine_.m_nCacheNum = 500;
    CHashTableBM::FreeCache();
    EXPECT_EQ(engine_.m_nCacheNum, 0u);
}

}  // namespace
