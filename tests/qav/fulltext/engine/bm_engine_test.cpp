// The full-text engine over small built indexes: loading, the record getters
// and the posting cache.
#include "qav/fulltext/engine/bm_engine.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "../build/build_fixture.h"
#include "common/platform/byte_codec.h"
#include "qav/fulltext/format/bm_files.h"
#include "qav/fulltext/search/bm_search.h"
#include "qav/index/format/verify_stamp.h"

namespace {

using qav_bm_test::TestBuild;
using qav_bm_test::TestConfig;

// Three documents in two input groups, so two shards; "common" is in every
// title and, with the extra documents, in more field records than the term
// table has buckets.
std::vector<std::string> Inputs(int extraDocuments) {
    std::string second = "#Global id=B2;part=2\n#Group name=title\nItem:common beta\nTable\n"
                         "#Global id=C3;part=3\n#Group name=title\nItem:common gamma gamma\n"
                         "#Group name=abstract\nItem:beta\nTable\n";
    for (int i = 0; i < extraDocuments; ++i)
        second += "#Global id=X" + std::to_string(i) + "\n#Group name=title\nItem:common\nTable\n";
    return {"#Global id=A1;part=1\n#Group name=title\nItem:common alpha\n#Group name=abstract\nItem:alpha beta\nTable\n",
            second};
}

class BMEngineTest : public testing::Test {
protected:
    void Load(int extraDocuments = 0, const std::string& extraConfig = "") {
        ASSERT_EQ(build_.Run(TestConfig({"title", "abstract"}, {"id", "part"}, 2, extraConfig), Inputs(extraDocuments)),
                  1)
            << build_.log;
        qav::g_nEngineType = qav::kEngineFullText;
        testing::internal::CaptureStdout();
        const bool loaded = engine_.BMEngineInit("config.txt", build_.index());
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(loaded) << log;
        EXPECT_NE(log.find("BM engine ready."), std::string::npos);
    }
    void TearDown() override { qav::g_nEngineType = qav::kEngineStructured; }

    const qav::bm::CHashNodeBM& Term(const char* name) {
        const qav::bm::CHashNodeBM* node = engine_.FindTerm(name);
        EXPECT_NE(node, nullptr) << name;
        return *node;
    }
    std::vector<qav::bm::Posting> Postings(const qav::bm::CHashNodeBM& node) {
        const qav::BMRecordBuffer buffer = engine_.GetTerm2DocBuffer(node);
        std::vector<qav::bm::Posting> postings;
        for (uint32_t j = 0; buffer && j < node.postingCount; ++j)
            postings.push_back(qav::bm::DecodeDocOffset(buffer->data(), j));
        return postings;
    }

    TestBuild build_;
    qav::CBMEngine engine_;
};

TEST_F(BMEngineTest, LoadsShardsWordListNamesAndTransducer) {
    Load();
    EXPECT_EQ(engine_.m_nShardCount, 2);
    EXPECT_EQ(engine_.m_pHashTable->m_nDocNum, 3u);
    const qav::bm::CHashNodeBM& gamma = Term("gamma");
    EXPECT_EQ(engine_.No2Word(static_cast<int32_t>(gamma.termNumber)), "gamma");
    EXPECT_GT(engine_.No2Idf(static_cast<int32_t>(gamma.termNumber)), 0.0f);
    const std::string words = qztest::ReadFile(build_.file("WordList_w"));
    ASSERT_GE(words.size(), 4u);
    const auto count = qz::bytes::Load<int32_t>(reinterpret_cast<const unsigned char*>(words.data()));
    for (int32_t outside : {-1, count}) {
        EXPECT_EQ(engine_.No2Word(outside), "");
        EXPECT_EQ(engine_.No2Idf(outside), 0.0f);
    }
    EXPECT_EQ(engine_.PidIdx().size(), 3u);
    EXPECT_EQ(engine_.PidIdx().at("A1"), 0);
    EXPECT_EQ(engine_.PidIdx().at("B2") >> 32, 1);
    ASSERT_EQ(engine_.m_FST.size(), 1u);
    const qav::FSTIndex& fst = engine_.m_FST.begin()->second;
    const std::string transducer = qztest::ReadFile(build_.file("Data.BYTE"));
    ASSERT_EQ(fst.m_nByteLength, transducer.size() / 4);
    ASSERT_GT(fst.m_nByteLength, 1u);
    const auto* last = reinterpret_cast<const unsigned char*>(transducer.data()) + 4 * (fst.m_nByteLength - 1);
    EXPECT_EQ(fst.Word(fst.m_nByteLength - 1), qz::bytes::Load<uint32_t>(last));
    EXPECT_EQ(fst.Word(fst.m_nByteLength), 0u);
}

TEST_F(BMEngineTest, RecordGettersReadTheShardsAndCacheThePostings) {
    Load();
    const std::vector<qav::bm::Posting> common = Postings(Term("common"));
    ASSERT_EQ(common.size(), 3u);
    std::set<int64_t> documents;
    for (const qav::bm::Posting& posting : common) {
        documents.insert(qav::bm::DocKey(posting.shard, posting.docOffset));
        EXPECT_EQ(posting.field, 0);
        uint32_t dl = 0;
        const qav::BMRecord terms = engine_.GetDoc2TermBuffer(posting.termListOffset, posting.shard, &dl);
        ASSERT_TRUE(terms);
        uint32_t again = 0;
        EXPECT_EQ(engine_.GetDoc2TermBuffer(posting.termListOffset, posting.shard, &again), terms);
        EXPECT_EQ(again, dl);
        const uint32_t k = qz::bytes::Load<uint32_t>(terms.data());
        EXPECT_EQ(terms.size(), 4 + 5u * k);
        uint32_t tokens = 0;
        bool found = false;
        for (uint32_t e = 0; e < k; ++e) {
            uint32_t number = 0;
            uint32_t tf = 0;
            qav::bm::DecodeEntry(terms.data() + 4 + 5 * e, &number, &tf);
            tokens += tf;
            found |= engine_.No2Word(static_cast<int32_t>(number)) == "common";
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(tokens, dl);  // every title here has its tokens below the tf cap

        const std::string info = engine_.GetDocInfoBuffer(posting.docOffset, posting.shard);
        ASSERT_FALSE(info.empty());
        EXPECT_EQ(engine_.GetDocInfoBuffer(posting.docOffset, posting.shard), info);
        qav::bm::CDocInfo decoded;
        ASSERT_TRUE(qav::bm::DecodeDocInfo({"id", "part"}, 2, info, &decoded));
        EXPECT_EQ(engine_.PidIdx().at(decoded.info.at("id")), qav::bm::DocKey(posting.shard, posting.docOffset));
    }
    EXPECT_EQ(documents.size(), 3u);
    EXPECT_EQ(engine_.GetTerm2DocBuffer(Term("common")), engine_.GetTerm2DocBuffer(Term("common")));
    uint32_t dl = 0;
    EXPECT_FALSE(engine_.GetDoc2TermBuffer(0, 7, &dl));
    EXPECT_FALSE(engine_.GetDoc2TermBuffer(1u << 30, 0, &dl));
    EXPECT_TRUE(engine_.GetDocInfoBuffer(1u << 30, 0).empty());
}

// Entry j of a term's postings, in chunk order (shard 0 first), each with
// the shard of its chunk; none past the last.
// A document's information is read by position in pieces: a record shorter
// or longer than the first piece, and one that ends the file, come back whole.
TEST(BMEngineFiles, DocumentInformationOfEveryLengthReadsWhole) {
    const size_t lengths[] = {1, 200, 255, 256, 300, 5000};
    std::string input;
    for (size_t length : lengths)
        input += "#Global id=" + std::string(length, 'x') + ";part=" + std::to_string(length) +
                 "\n#Group name=title\nItem:common\nTable\n";
    TestBuild build;
    ASSERT_EQ(build.Run(TestConfig({"title", "abstract"}, {"id", "part"}, 1), {input}), 1) << build.log;
    qav::CBMEngine engine;
    ASSERT_TRUE(qav_bm_test::LoadFullTextEngine(engine, build.index()));
    const qav::bm::CHashNodeBM* common = engine.FindTerm("common");
    ASSERT_NE(common, nullptr);
    const qav::BMRecordBuffer postings = engine.GetTerm2DocBuffer(*common);
    ASSERT_TRUE(postings);
    std::set<size_t> seen;
    for (uint32_t j = 0; j < common->postingCount; ++j) {
        const qav::bm::Posting posting = qav::bm::DecodeDocOffset(postings->data(), j);
        qav::bm::CDocInfo doc;
        ASSERT_TRUE(qav::bm::DecodeDocInfo({"id", "part"}, 2, engine.GetDocInfoBuffer(posting.docOffset, posting.shard),
                                           &doc));
        const size_t length = std::stoul(doc.info.at("part"));
        EXPECT_EQ(doc.info.at("id"), std::string(length, 'x'));
        seen.insert(length);
    }
    EXPECT_EQ(seen, std::set<size_t>(std::begin(lengths), std::end(lengths)));
}

TEST_F(BMEngineTest, DecodeHashNodeReadsEachPostingOfATerm) {
    Load();
    const qav::bm::CHashNodeBM& beta = Term("beta");
    std::vector<std::array<uint32_t, 4>> postings;
    qav::bm::Posting posting;
    for (size_t j = 0; engine_.DecodeHashNode(beta, j, &posting); ++j)
        postings.push_back({posting.shard, posting.termListOffset, posting.docOffset, posting.field});
    ASSERT_EQ(postings.size(), 3u);
    // A1's abstract follows its title record "common alpha" (8 + 2 x 5 bytes).
    EXPECT_EQ(postings[0], (std::array<uint32_t, 4>{0, 18, 0, 1}));
    EXPECT_EQ(postings[1][0], 1u);
    EXPECT_EQ(postings[1][3], 0u);  // B2's title
    EXPECT_EQ(postings[2][0], 1u);
    EXPECT_EQ(postings[2][3], 1u);  // C3's abstract
    std::vector<std::array<uint32_t, 4>> fromBuffer;
    for (const qav::bm::Posting& p : Postings(beta))
        fromBuffer.push_back({p.shard, p.termListOffset, p.docOffset, p.field});
    EXPECT_EQ(postings, fromBuffer);
    EXPECT_FALSE(engine_.DecodeHashNode(beta, 3, &posting));
}

// A purge of the posting cache only drops the engine's references: the
// buffers of the running search stay readable, and a term larger than the
// term table's bucket count is still loaded.
TEST_F(BMEngineTest, PostingPurgeKeepsHeldBuffersAndLoadsLargeTerms) {
    Load(500);
    const qav::BMRecordBuffer held = engine_.GetTerm2DocBuffer(Term("alpha"));
    const qav::bm::CHashNodeBM& common = Term("common");
    ASSERT_EQ(common.postingCount, 503u);
    const uint32_t bytes = 10 * common.postingCount;
    ASSERT_GT(bytes, engine_.m_pHashTable->size());
    engine_.m_nCacheNum = qav::MAX_BM_CACHE_SIZE - bytes + 240;
    testing::internal::CaptureStdout();
    const std::vector<qav::bm::Posting> postings = Postings(common);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("m_nCacheNum > MAX_BM_CACHE_SIZE"), std::string::npos);
    EXPECT_EQ(engine_.m_nCacheNum, bytes);
    EXPECT_EQ(postings.size(), 503u);
    EXPECT_EQ(postings.back().field, 0);
    EXPECT_EQ(qav::bm::DecodeDocOffset(held->data(), 0).field, 0);  // alpha's title posting, still readable
    EXPECT_NE(engine_.GetTerm2DocBuffer(Term("alpha")), held);     // loaded afresh
}

// The posting cache makes room for an index's postings with their scores
// (26 bytes each), but a large corpus does not make it grow without end.
TEST(BMCacheLimit, RoomForEveryPostingBetweenTheLeastLimitAndTheMostPostings) {
    const uint64_t perPosting = qav::bm::kPostingEntryBytes + sizeof(qav::BMScoredPosting);
    const uint64_t most = qav::kBMCachePostings * perPosting;
    const struct {
        uint64_t postings;
        uint64_t limit;
    } cases[] = {
        {0, qav::MAX_BM_CACHE_SIZE},
        {1000, qav::MAX_BM_CACHE_SIZE},
        {500000, 500000 * perPosting},
        {qav::kBMCachePostings, most},
        {8400000, most},
        {uint64_t{1} << 40, most},
    };
    for (const auto& c : cases) EXPECT_EQ(qav::BMCacheLimit(c.postings), c.limit) << c.postings;
    EXPECT_LT(most, uint64_t{64} << 20);
}

TEST_F(BMEngineTest, RefreshEmptiesThePostingCacheOnlyAboveTheThresholdAndNeverFails) {
    Load();
    uint32_t dl = 0;
    const qav::BMRecord record = engine_.GetDoc2TermBuffer(0, 0, &dl);
    const qav::BMRecordBuffer postings = engine_.GetTerm2DocBuffer(Term("alpha"));
    const uint32_t postingBytes = engine_.m_nCacheNum;
    EXPECT_TRUE(engine_.RefreshCache());
    EXPECT_EQ(engine_.GetTerm2DocBuffer(Term("alpha")), postings);
    EXPECT_EQ(engine_.m_nCacheNum, postingBytes);

    // Whether or not "info/Log" can be written here, the posting cache is
    // emptied and the search goes on; field records are read from the
    // mapped shard, the same bytes as before.
    engine_.m_nCacheNum = qav::kBMRefreshThreshold + 1;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(engine_.RefreshCache());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(engine_.m_nCacheNum, 0u);
    EXPECT_NE(engine_.GetTerm2DocBuffer(Term("alpha")), postings);
    EXPECT_EQ(engine_.GetDoc2TermBuffer(0, 0, &dl), record);
}

// A term's scores are its postings' field lengths and frequencies, as the
// record getters give them, read once. They tell every record that
// holds the term only when the term's chunks hold all its postings in
// ascending record order: with "LowFreq" 2 an input group writes no posting
// of a term it met once (alpha is met twice in group 0; common and beta once
// there, gamma once in group 1), though the records still hold the term.
TEST_F(BMEngineTest, TermScoresAreWhatThePostingsRecordsGive) {
    Load(0, ",\"LowFreq\":2");
    const struct {
        const char* name;
        bool complete;
    } terms[] = {{"alpha", true}, {"common", false}, {"beta", false}, {"gamma", false}};
    for (const auto& [name, complete] : terms) {
        const qav::bm::CHashNodeBM& node = Term(name);
        const std::vector<qav::bm::Posting> postings = Postings(node);
        const uint32_t before = engine_.m_nCacheNum;
        const qav::BMTermScoresPtr scores = engine_.GetTermScores(node);
        ASSERT_NE(scores, nullptr) << name;
        EXPECT_EQ(scores->complete, complete) << name;
        EXPECT_EQ(engine_.m_nCacheNum, before + node.postingCount * sizeof(qav::BMScoredPosting)) << name;
        EXPECT_EQ(engine_.GetTermScores(node), scores) << name;
        ASSERT_EQ(scores->postings.size(), postings.size()) << name;
        for (size_t j = 0; j < postings.size(); ++j) {
            const qav::BMScoredPosting& scored = scores->postings[j];
            uint32_t dl = 0;
            const qav::BMRecord record = engine_.GetDoc2TermBuffer(postings[j].termListOffset, postings[j].shard, &dl);
            EXPECT_EQ(scored.fieldKey, qav::bm::DocKey(postings[j].shard, postings[j].termListOffset));
            EXPECT_EQ(scored.readable, static_cast<bool>(record));
            EXPECT_EQ(scored.dl, dl);
            EXPECT_EQ(static_cast<int32_t>(scored.tf), std::max(qav::RecordTermFreq(record, node.termNumber), 0));
            if (complete) {
                EXPECT_GE(scored.tf, 1u);
            }
        }
    }

    // Ranked, C3's title counts gamma from its record: C3 comes first.
    qav::g_pBMEngine = &engine_;
    qav::CBMSearch search;
    search.BMSearchInit();
    testing::internal::CaptureStdout();
    qav::CBMRet* best = search.BM25("common gamma", 10, 0);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(best, nullptr);
    ASSERT_GE(best->m_nDocNum, 1);
    EXPECT_EQ(qav::bm::DocKey((*best)[0].shard, (*best)[0].docOffset), engine_.PidIdx().at("C3"));
    search.BMSearchExit();
    qav::g_pBMEngine = nullptr;
}

TEST_F(BMEngineTest, ConcurrentSearchesShareTheEngine) {
    Load(50);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                engine_.FreeCache();
                for (const qav::bm::Posting& posting : Postings(Term("common"))) {
                    uint32_t dl = 0;
                    EXPECT_TRUE(engine_.GetDoc2TermBuffer(posting.termListOffset, posting.shard, &dl));
                    EXPECT_FALSE(engine_.GetDocInfoBuffer(posting.docOffset, posting.shard).empty());
                }
                const qav::BMTermScoresPtr scores = engine_.GetTermScores(Term("common"));
                ASSERT_NE(scores, nullptr);
                EXPECT_EQ(scores->postings.size(), 53u);
            }
        });
    for (std::thread& thread : threads) thread.join();
}

TEST(BMEngineFiles, ShardsEndAtTheFirstMissingFileAndPidLinesAreChecked) {
    qztest::TempDir dir;
    qav::CBMEngine engine;
    engine.m_Config.m_FileInfo.Unit = dir.file("Unit");
    engine.m_Config.m_FileInfo.Data = dir.file("Data");
    EXPECT_EQ(engine.GetDocNum(qz::FolderFiles(dir.path())), 0);
    EXPECT_TRUE(engine.OpenDoc());
    EXPECT_TRUE(engine.PidIdxInit());
    for (int i = 0; i < 4; ++i) qztest::WriteFile(dir.file("Unit-" + std::to_string(i)), "");
    for (int i = 0; i < 3; ++i) qztest::WriteFile(dir.file("Data-" + std::to_string(i)), "");
    EXPECT_EQ(engine.GetDocNum(qz::FolderFiles(dir.path())), 3);
    engine.m_nShardCount = 2;  // shard 1 has no ".pid": skipped
    qztest::WriteFile(dir.file("Data_0.pid"), "a b c\nname 12\r\nother 5\nname 13\n\nlast 7");
    EXPECT_TRUE(engine.PidIdxInit());
    EXPECT_EQ(engine.PidIdx(), (std::map<std::string, int64_t>{{"name", 13}, {"other", 5}, {"last", 7}}));
    EXPECT_FALSE(engine.OpenDoc());  // no ".orx" files
    EXPECT_FALSE(engine.DocInfoInit());
}

// A shard that the verification stamp vouched for, changed behind its size
// and time, is read whole at the next start and refused.
TEST(BMEngineFiles, AShardChangedBehindItsTimeIsRefused) {
    TestBuild build;
    ASSERT_EQ(build.Run(TestConfig({"title", "abstract"}, {"id", "part"}, 2), Inputs(0)), 1) << build.log;
    std::string shard;
    {
        qav::CBMEngine engine;
        ASSERT_TRUE(qav_bm_test::LoadFullTextEngine(engine, build.index()));
        shard = qav::bm::DocToTermShardPath(engine.m_Config.m_FileInfo.Data, 0);
    }
    // A file changed in the clock tick of a start is left out of its stamp.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    qav::CBMEngine stamping;
    ASSERT_TRUE(qav_bm_test::LoadFullTextEngine(stamping, build.index()));
    qav::VerifyStamp stamp;
    ASSERT_TRUE(qav::ReadVerifyStamp(build.index(), stamp));
    ASSERT_EQ(stamp.count(std::filesystem::path(shard).filename().string()), 1u);

    const auto time = std::filesystem::last_write_time(shard);
    std::string bytes = qztest::ReadFile(shard);
    bytes[bytes.size() / 2] ^= 0x10;
    qztest::WriteFile(shard, bytes);
    std::filesystem::last_write_time(shard, time);
    qav::CBMEngine engine;
    EXPECT_FALSE(qav_bm_test::LoadFullTextEngine(engine, build.index()));
}

TEST(BMEngineFiles, WordListReaderRefusesDamagedFiles) {
    qztest::TempDir dir;
    std::string good;
    qz::bytes::Append<int32_t>(good, 1);
    qz::bytes::Append<int32_t>(good, 2);
    good += "ab";
    qz::bytes::Append<int32_t>(good, 0);
    qz::bytes::Append<float>(good, 1.5f);
    std::string huge;
    qz::bytes::Append<int32_t>(huge, 1000000);
    const struct {
        std::string bytes;
        bool ok;
    } cases[] = {{good, true}, {good.substr(0, good.size() - 1), false}, {huge, false}};
    for (const auto& c : cases) {
        qztest::WriteFile(dir.file("w"), c.bytes);
        qav::CWordListBM list;
        EXPECT_EQ(list.WordListInit(dir.file("w")), c.ok);
        EXPECT_EQ(list.No2Word(0), c.ok ? "ab" : "");
    }
    qav::CWordListBM list;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(list.WordListInit(dir.file("missing")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error open " + dir.file("missing") + "!\n");
}

}  // namespace
