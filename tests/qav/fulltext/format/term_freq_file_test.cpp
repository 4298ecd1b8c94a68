// The build's term frequency file: a ranked search reads from it what the
// field records give, an index without it answers the same, and a damaged
// one stops the start.
#include "qav/fulltext/format/term_freq_file.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "../build/build_fixture.h"
#include "common/platform/byte_codec.h"
#include "qav/fulltext/engine/bm_engine.h"
#include "qav/fulltext/search/bm_search.h"
#include "qav/index/format/index_manifest.h"

namespace {

using qav_bm_test::Patched;
using qav_bm_test::TestBuild;
using qav_bm_test::TestConfig;

// Two shards; with "LowFreq" 2 group 0 writes no posting of a term it met
// once, so some terms' chunks hold fewer postings than the term table counts
// and their last postings point at the first record of shard 0.
void Build(TestBuild& build) {
    // All 30 records of the second shard hold "common" in title and abstract and "beta" in the
    // abstract. Those with i divisible by 3, ten records, add "gamma gamma" to the title, giving
    // gamma a tf of 2 there.
    std::string second;
    for (int i = 0; i < 30; ++i)
        second += "#Global id=X" + std::to_string(i) + "\n#Group name=title\nItem:common" +
                  std::string(i % 3 == 0 ? " gamma gamma" : "") + "\n#Group name=abstract\nItem:beta common\nTable\n";
    ASSERT_EQ(build.Run(TestConfig({"title", "abstract"}, {"id"}, 2, ",\"LowFreq\":2"),
                        {"#Global id=A1\n#Group name=title\nItem:common alpha\n#Group name=abstract\n"
                         "Item:alpha beta alpha\nTable\n#Global id=A2\n#Group name=title\nItem:alpha\nTable\n",
                         second}),
              1)
        << build.log;
}

// This holds a copy of a term's scored postings and its complete flag, so the results of two
// starts can still be compared after their engines are gone.
struct Ranked {
    std::vector<qav::BMScoredPosting> postings;
    bool complete = false;
};

// Every term's scored postings, and the ten best of a few ranked queries.
std::pair<std::vector<Ranked>, std::vector<std::vector<int64_t>>> Answers(const std::string& index) {
    qav::CBMEngine engine;
    EXPECT_TRUE(qav_bm_test::LoadFullTextEngine(engine, index));
    std::vector<Ranked> scored;
    // Only these four terms are scored. A term not found, or found without scores, is reported by
    // name and skipped. That leaves the vector shorter, so ExpectSame stops on its size check.
    for (const char* name : {"common", "alpha", "beta", "gamma"}) {
        const qav::bm::CHashNodeBM* node = engine.FindTerm(name);
        // GetTermScores is only asked about a node that was found.
        const qav::BMTermScoresPtr scores = node ? engine.GetTermScores(*node) : nullptr;
        if (scores) scored.push_back({scores->postings, scores->complete});
        else ADD_FAILURE() << name;
    }
    // The search finds the engine through the global g_pBMEngine, set here and cleared after
    // BMSearchExit.
    qav::g_pBMEngine = &engine;
    qav::CBMSearch search;
    search.BMSearchInit();
    std::vector<std::vector<int64_t>> best;
    // Output the searches print to standard output is captured and thrown away.
    testing::internal::CaptureStdout();
    for (const char* query : {"common", "gamma common", "alpha beta", "beta gamma alpha"}) {
        best.emplace_back();
        qav::CBMRet* ret = search.BM25(query, 10, 0);
        for (int32_t i = 0; ret && i < ret->m_nDocNum; ++i)
            best.back().push_back(qav::bm::DocKey((*ret)[i].shard, (*ret)[i].docOffset));
        if (ret) ret->Clear();
    }
    testing::internal::GetCapturedStdout();
    search.BMSearchExit();
    qav::g_pBMEngine = nullptr;
    // The engine type goes back to structured for the tests that follow.
    qav::g_nEngineType = qav::kEngineStructured;
    return {scored, best};
}

// Postings are compared one by one on field key, dl, tf and readable, then each query's ranked
// keys in order. Sizes are asserted first, so the inner loop never indexes past the shorter side.
void ExpectSame(const std::pair<std::vector<Ranked>, std::vector<std::vector<int64_t>>>& a,
                const std::pair<std::vector<Ranked>, std::vector<std::vector<int64_t>>>& b, const char* what) {
    ASSERT_EQ(a.first.size(), b.first.size()) << what;
    for (size_t t = 0; t < a.first.size(); ++t) {
        EXPECT_EQ(a.first[t].complete, b.first[t].complete) << what << " term " << t;
        ASSERT_EQ(a.first[t].postings.size(), b.first[t].postings.size()) << what << " term " << t;
        for (size_t j = 0; j < a.first[t].postings.size(); ++j) {
            const qav::BMScoredPosting& x = a.first[t].postings[j];
            const qav::BMScoredPosting& y = b.first[t].postings[j];
            EXPECT_TRUE(x.fieldKey == y.fieldKey && x.dl == y.dl && x.tf == y.tf && x.readable == y.readable)
                << what << " term " << t << " posting " << j;
        }
    }
    EXPECT_EQ(a.second, b.second) << what;
}

TEST(TermFreqFile, ScoresFromTheFileAreThoseOfTheRecordsAndAnIndexWithoutItAnswersTheSame) {
    TestBuild build;
    Build(build);
    const std::string path = qav::bm::TermFreqPath(build.file("WordList"));
    const std::string bytes = qztest::ReadFile(path);
    ASSERT_GE(bytes.size(), qav::bm::kTermFreqHeaderBytes);
    const auto withFile = Answers(build.index());
    EXPECT_FALSE(withFile.first[0].complete);  // common: group 0 wrote none of its postings
    EXPECT_TRUE(withFile.first[1].complete);   // alpha
    EXPECT_FALSE(withFile.second[1].empty());

    // An index built before the file: no file, and a file list without it.
    ASSERT_EQ(std::remove(build.file(qav::kManifestName).c_str()), 0);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ExpectSame(withFile, Answers(build.index()), "without the file");

    // A term whose entries the directory miscounts is read from its records.
    const uint32_t terms = qz::bytes::Load<uint32_t>(reinterpret_cast<const unsigned char*>(bytes.data()) + 8);
    std::string miscounted = bytes;
    // Each term's directory entry is 8 bytes, starting at kTermFreqHeaderBytes. Every entry from
    // term 1 on is zeroed, and term 0's is left as built.
    for (uint32_t t = 1; t < terms; ++t) miscounted = Patched(miscounted, qav::bm::kTermFreqHeaderBytes + 8 * t, 0, 8);
    // The manifest was removed above, so no file list remains to compare these rewritten bytes
    // against.
    qztest::WriteFile(path, miscounted);
    ExpectSame(withFile, Answers(build.index()), "miscounted directory");
}

TEST(TermFreqFile, ADamagedFileStopsTheStart) {
    TestBuild build;
    Build(build);
    const std::string path = qav::bm::TermFreqPath(build.file("WordList"));
    const std::string bytes = qztest::ReadFile(path);
    // Cases patch the magic at offset 0, the version at 4, and an 8-byte posting count at 16 set
    // to 2^40. Only the case named as keeping the file list expects the checksum message.
    const std::vector<qav_bm_test::FileDamage> cases = {
        {"as built", bytes, true, nullptr},
        {"one entry changed, file list kept", Patched(bytes, bytes.size() - 4, 0x7FF00001, 4), true,
         "its checksum differs"},
        {"another magic", Patched(bytes, 0, 0x46545A52, 4), false, "is damaged"},
        {"another version", Patched(bytes, 4, 2, 4), false, "is damaged"},
        {"cut by one byte", bytes.substr(0, bytes.size() - 1), false, "is damaged"},
        {"posting count beyond the file", Patched(bytes, 16, uint64_t{1} << 40, 8), false, "is damaged"},
        {"empty", "", false, "is damaged"},
    };
    qav_bm_test::ExpectStartsOnlyWhereUndamaged(build, path, cases);
}

TEST(TermFreqFile, AnEntryLeavesALongFieldOrAnUnreadableRecordToTheRecord) {
    std::string entries;
    // An entry packs tf in its top 12 bits and dl in the low 20: 3u << 20 | 17 decodes to tf 3 and
    // dl 17. 4095 is the largest tf; paired with a dl of kReadTheRecord - 1 it is still readable.
    // All bits set decodes as unreadable, with dl and tf 0.
    qz::bytes::Append<uint32_t>(entries, 3u << 20 | 17);
    qz::bytes::Append<uint32_t>(entries, 4095u << 20 | (qav::bm::kReadTheRecord - 1));
    qz::bytes::Append<uint32_t>(entries, 0xFFFFFFFF);
    const auto* data = reinterpret_cast<const unsigned char*>(entries.data());
    const struct {
        bool readable;
        uint32_t dl, tf;
    } expected[] = {{true, 17, 3}, {true, qav::bm::kReadTheRecord - 1, 4095}, {false, 0, 0}};
    for (size_t j = 0; j < 3; ++j) {
        // Decode takes the entries' base pointer and an index, each entry being the 4 bytes
        // appended above.
        const qav::bm::PostingFreq freq = qav::bm::TermFreqFile::Decode(data, j);
        EXPECT_EQ(freq.readable, expected[j].readable) << j;
        EXPECT_EQ(freq.dl, expected[j].dl) << j;
        EXPECT_EQ(freq.tf, expected[j].tf) << j;
    }
}

}  // namespace
