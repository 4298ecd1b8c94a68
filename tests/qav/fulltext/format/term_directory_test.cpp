// The build's term directory: a start that maps the term table and the word
// list through it finds every term and word that a start reading them whole
// finds, an index without it answers the same, a damaged one stops the start,
// and searches on several threads may look terms up at once.
#include "qav/fulltext/format/term_directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "../build/build_fixture.h"
#include "qav/fulltext/engine/bm_engine.h"
#include "qav/fulltext/search/bm_search.h"
#include "qav/index/format/index_manifest.h"

namespace {

using qav_bm_test::Patched;
using qav_bm_test::TestBuild;
using qav_bm_test::TestConfig;

// Every start looks these names up in this order, and its answers are read by position: "common"
// is entry 0 and "absent" is entry 5. "alph" and "alphaa" are each one letter off the built term
// "alpha".
const char* const kNames[] = {"common", "alpha", "beta", "gamma", "delta", "absent", "", "alph", "alphaa"};

// Two shards, terms of one and of both, a term in every record.
void Build(TestBuild& build) {
    // All 12 records of the second shard hold "common" in the title and "beta" in the abstract.
    // Those with i divisible by 3 (0, 3, 6, 9) add "gamma delta", so gamma and delta occur only
    // there, while alpha occurs only in the first shard.
    std::string second;
    for (int i = 0; i < 12; ++i)
        second += "#Global id=X" + std::to_string(i) + "\n#Group name=title\nItem:common" +
                  std::string(i % 3 == 0 ? " gamma delta" : "") + "\n#Group name=abstract\nItem:beta\nTable\n";
    // The run is expected to return 1, and its log is printed if it does not.
    ASSERT_EQ(build.Run(TestConfig({"title", "abstract"}, {"id"}, 2),
                        {"#Global id=A1\n#Group name=title\nItem:common alpha\n#Group name=abstract\n"
                         "Item:alpha beta alpha\nTable\n#Global id=A2\n#Group name=title\nItem:alpha\nTable\n",
                         second}),
              1)
        << build.log;
}

// What a start gives of every name, word and number, and the ten best of a
// few ranked queries, as text.
std::vector<std::string> Answers(const std::string& index) {
    qav::CBMEngine engine;
    EXPECT_TRUE(qav_bm_test::LoadFullTextEngine(engine, index));
    std::vector<std::string> answers;
    for (const char* name : kNames) {
        // FindTerm gives null for a name it does not hold, which leaves just "name:" as that
        // answer.
        const qav::bm::CHashNodeBM* node = engine.FindTerm(name);
        std::string answer = std::string(name) + ":";
        if (node) {
            // Every stored count and each chunk's offset and shard go into the text, so two starts
            // agree only if they read each term's record in full.
            answer += node->name + " " + std::to_string(node->termNumber) + " " + std::to_string(node->df) + " " +
                      std::to_string(node->postingCount);
            for (size_t i = 0; i < node->chunkOffsets.size(); ++i)
                answer += " " + std::to_string(node->chunkOffsets[i]) + "/" + std::to_string(node->chunkShards[i]);
        }
        answers.push_back(answer);
    }
    // Numbers run from -1 past the five terms built (common, alpha, beta, gamma, delta). So both
    // starts must also agree on No2Word and No2Idf outside the numbered range.
    for (int32_t number = -1; number < 8; ++number)
        answers.push_back(engine.No2Word(number) + " " + std::to_string(engine.No2Idf(number)));
    // Table-wide state is compared too: the document count, how many field average lengths were
    // loaded, and the cache limit.
    answers.push_back(std::to_string(engine.m_pHashTable->m_nDocNum) + " " +
                      std::to_string(engine.m_pHashTable->m_FieldAvgLen.size()) + " " +
                      std::to_string(engine.m_nCacheLimit));
    // The search reaches the engine through the global g_pBMEngine, so it is set before
    // BMSearchInit and cleared after BMSearchExit.
    qav::g_pBMEngine = &engine;
    qav::CBMSearch search;
    search.BMSearchInit();
    // What the searches print to standard output is captured and dropped.
    testing::internal::CaptureStdout();
    for (const char* query : {"common", "gamma common", "alpha beta", "beta delta alpha", "absent"}) {
        std::string best = query;
        qav::CBMRet* ret = search.BM25(query, 10, 0);
        // Each hit is kept as its DocKey, shard and record offset in one number. So both starts
        // must rank the same records in the same order.
        for (int32_t i = 0; ret && i < ret->m_nDocNum; ++i)
            best += " " + std::to_string(qav::bm::DocKey((*ret)[i].shard, (*ret)[i].docOffset));
        if (ret) ret->Clear();
        answers.push_back(best);
    }
    testing::internal::GetCapturedStdout();
    search.BMSearchExit();
    qav::g_pBMEngine = nullptr;
    // The engine type is put back to structured so later tests begin from the same global setting.
    qav::g_nEngineType = qav::kEngineStructured;
    return answers;
}

TEST(TermDirectory, AStartThroughItFindsWhatAWholeReadFindsAndAnIndexWithoutItAnswersTheSame) {
    TestBuild build;
    Build(build);
    // The directory's path is derived from the WordList path. The build must have written the
    // directory and listed "WordList_dir" in the manifest.
    const std::string path = qav::bm::TermDirectoryPath(build.file("WordList"));
    ASSERT_FALSE(qztest::ReadFile(path).empty());
    ASSERT_NE(qztest::ReadFile(build.file(qav::kManifestName)).find("WordList_dir"), std::string::npos);
    const std::vector<std::string> mapped = Answers(build.index());
    // rfind at position 0 is a starts-with check: "common" must be found, with its stored name
    // after the colon.
    EXPECT_EQ(mapped[0].rfind("common:common ", 0), 0u) << mapped[0];
    EXPECT_EQ(mapped[5], "absent:");

    // An index built before the directory: no file, and a file list without it.
    ASSERT_EQ(std::remove(build.file(qav::kManifestName).c_str()), 0);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    // With the manifest and the directory removed, the start reads the term table whole. It must
    // give answers equal, entry by entry, to those given through the directory.
    EXPECT_EQ(Answers(build.index()), mapped);
}

TEST(TermDirectory, ADamagedDirectoryStopsTheStart) {
    TestBuild build;
    Build(build);
    const std::string path = qav::bm::TermDirectoryPath(build.file("WordList"));
    const std::string bytes = qztest::ReadFile(path);
    ASSERT_GT(bytes.size(), qav::bm::kTermDirectoryHeaderBytes);
    // By the case names, the header holds magic, version and slot count at offsets 0, 4 and 8, and
    // word count at 12. The 8-byte term table and word list sizes follow at 16 and 24, and the
    // first slot starts at kTermDirectoryHeaderBytes. The value 1000 stands in as a slot count
    // that is not a power of two.
    const std::vector<qav_bm_test::FileDamage> cases = {
        {"as built", bytes, true, nullptr},
        {"one slot changed, file list kept", Patched(bytes, qav::bm::kTermDirectoryHeaderBytes, 7, 8), true,
         "its checksum differs"},
        {"another magic", Patched(bytes, 0, 0x44545A52, 4), false, "is damaged"},
        {"another version", Patched(bytes, 4, 2, 4), false, "is damaged"},
        {"slots not a power of two", Patched(bytes, 8, 1000, 4), false, "is damaged"},
        {"another word count", Patched(bytes, 12, 1, 4), false, "is damaged"},
        {"another term table size", Patched(bytes, 16, 1, 8), false, "is damaged"},
        {"another word list size", Patched(bytes, 24, 1, 8), false, "is damaged"},
        {"cut by one byte", bytes.substr(0, bytes.size() - 1), false, "is damaged"},
        {"empty", "", false, "is damaged"},
    };
    qav_bm_test::ExpectStartsOnlyWhereUndamaged(build, path, cases);
}

TEST(TermDirectory, SearchesOnSeveralThreadsLookTermsUpAtOnce) {
    TestBuild build;
    Build(build);
    qav::CBMEngine engine;
    ASSERT_TRUE(qav_bm_test::LoadFullTextEngine(engine, build.index()));
    // There is one list per thread, and each thread writes only its own, while all four share one
    // engine.
    std::vector<std::vector<const qav::bm::CHashNodeBM*>> found(4);
    std::vector<std::thread> threads;
    for (auto& nodes : found)
        threads.emplace_back([&engine, &nodes] {
            for (const char* name : kNames) nodes.push_back(engine.FindTerm(name));
        });
    for (std::thread& thread : threads) thread.join();
    // Every thread must get the same node pointers as the first, and "common", entry 0, must be
    // found.
    for (const auto& nodes : found) EXPECT_EQ(nodes, found[0]);
    EXPECT_NE(found[0][0], nullptr);
    qav::g_nEngineType = qav::kEngineStructured;
}

}  // namespace
