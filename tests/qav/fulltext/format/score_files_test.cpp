// The build's term frequency file and posting list file: a ranked search
// reads from them what the postings and field records give, an index
// without them answers the same, and a damaged one stops the start.
#include <gtest/gtest.h>


#include <cstdio>

#include "../build/build_fixture.h"
#include "common/platform/byte_codec.h"
#include "qav/fulltext/engine/bm_engine.h"
#include "qav/fulltext/format/posting_list_file.h"
#include "qav/fulltext/format/term_freq_file.h"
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
    // Thirty documents, each with common in the title and beta common in the abstract; the ten
    // with i divisible by 3 (0, 3, ..., 27) also have gamma twice in the title.
    std::string second;
    for (int i = 0; i < 30; ++i)
        second += "#Global id=X" + std::to_string(i) + "\n#Group name=title\nItem:common" +
                  std::string(i % 3 == 0 ? " gamma gamma" : "") + "\n#Group name=abstract\nItem:beta common\nTable\n";
    // The config adds LowFreq 2 to the usual fields; Run takes both sources and must return 1,
    // else the build log is printed.
    ASSERT_EQ(build.Run(TestConfig({"title", "abstract"}, {"id"}, 2, ",\"LowFreq\":2"),
                        {"#Global id=A1\n#Group name=title\nItem:common alpha\n#Group name=abstract\n"
                         "Item:alpha beta alpha\nTable\n#Global id=A2\n#Group name=title\nItem:alpha\nTable\n",
                         second}),
              1)
        << build.log;
}

// One term's scored postings as GetTermScores gave them, and whether they were complete.
struct Ranked {
    std::vector<qav::BMScoredPosting> postings;
    bool complete = false;
};

// Every term's scored postings, and the ten best of a few ranked queries,
// each asked three times: read in place, then a repeat that keeps the
// terms' scored postings, then one that reads those.
std::pair<std::vector<Ranked>, std::vector<std::vector<int64_t>>> Answers(const std::string& index) {
    qav::CBMEngine engine;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void.
    EXPECT_TRUE(qav_bm_test::LoadFullTextEngine(engine, index));
    std::vector<Ranked> scored;
    for (const char* name : {"common", "alpha", "beta", "gamma"}) {
        const qav::bm::CHashNodeBM* node = engine.FindTerm(name);
        // A term that is not found yields no scores, and the missing term is reported as a
        // failure.
        const qav::BMTermScoresPtr scores = node ? engine.GetTermScores(*node) : nullptr;
        if (scores) scored.push_back({scores->postings, scores->complete});
        else ADD_FAILURE() << name;
    }
    // The search reaches the engine through the global pointer, so it is set before BMSearchInit
    // and cleared once the search has exited.
    qav::g_pBMEngine = &engine;
    qav::CBMSearch search;
    search.BMSearchInit();
    std::vector<std::vector<int64_t>> best;
    testing::internal::CaptureStdout();
    // Emptying the cache here makes each query's first ask start with nothing cached.
    engine.FreeCache();  // the scored postings read above
    for (const char* query : {"common", "gamma common", "alpha beta", "beta gamma alpha"}) {
        std::vector<std::vector<int64_t>> asked(3);
        // Three asks per query, matching the in-place read, the repeat that keeps scores and the
        // one that reads them.
        for (std::vector<int64_t>& keys : asked) {
            qav::CBMRet* ret = search.BM25(query, 10, 0);
            // Each result is keyed by DocKey of its shard and document offset; a null result
            // leaves that ask's keys empty.
            for (int32_t i = 0; ret && i < ret->m_nDocNum; ++i)
                keys.push_back(qav::bm::DocKey((*ret)[i].shard, (*ret)[i].docOffset));
            if (ret) ret->Clear();
        }
        // The second and third asks must rank the same documents in the same order as the first.
        EXPECT_EQ(asked[1], asked[0]) << query;
        EXPECT_EQ(asked[2], asked[0]) << query;
        best.push_back(asked[0]);
    }
    testing::internal::GetCapturedStdout();
    search.BMSearchExit();
    qav::g_pBMEngine = nullptr;
    // Leaves the global engine type at structured for whatever test runs next.
    qav::g_nEngineType = qav::kEngineStructured;
    return {scored, best};
}

// Compares two Answers results: per term the completeness and every posting's fieldKey, dl, tf and
// readable in order, then the ranked keys of each query.
void ExpectSame(const std::pair<std::vector<Ranked>, std::vector<std::vector<int64_t>>>& a,
                const std::pair<std::vector<Ranked>, std::vector<std::vector<int64_t>>>& b, const char* what) {
    ASSERT_EQ(a.first.size(), b.first.size()) << what;
    for (size_t t = 0; t < a.first.size(); ++t) {
        EXPECT_EQ(a.first[t].complete, b.first[t].complete) << what << " term " << t;
        // A size mismatch stops the check, so the loop below never indexes past the shorter list.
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
    // The term frequency file's path is derived from the WordList file's path.
    const std::string path = qav::bm::TermFreqPath(build.file("WordList"));
    const std::string bytes = qztest::ReadFile(path);
    // The built file must at least hold its header, which the directory patch below reads into.
    ASSERT_GE(bytes.size(), qav::bm::kTermFreqHeaderBytes);
    const auto withFile = Answers(build.index());
    EXPECT_FALSE(withFile.first[0].complete);  // common: group 0 wrote none of its postings
    EXPECT_TRUE(withFile.first[1].complete);   // alpha
    // The query gamma common must rank at least one document.
    EXPECT_FALSE(withFile.second[1].empty());

    // An index built before the file: no file, and a file list without it.
    ASSERT_EQ(std::remove(build.file(qav::kManifestName).c_str()), 0);
    // With both the manifest and the file gone, the answers, including each term's completeness,
    // must equal those read with the file.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ExpectSame(withFile, Answers(build.index()), "without the file");

    // A term whose entries the directory miscounts is read from its records.
    const uint32_t terms = qz::bytes::Load<uint32_t>(reinterpret_cast<const unsigned char*>(bytes.data()) + 8);
    std::string miscounted = bytes;
    // Zeroes every directory slot from term 1 on, keeping term 0's; the manifest is not restored
    // before the rewrite, and the answers must still equal those of the intact file.
    for (uint32_t t = 1; t < terms; ++t) miscounted = Patched(miscounted, qav::bm::kTermFreqHeaderBytes + 8 * t, 0, 8);
    qztest::WriteFile(path, miscounted);
    ExpectSame(withFile, Answers(build.index()), "miscounted directory");
}

TEST(TermFreqFile, ADamagedFileStopsTheStart) {
    TestBuild build;
    Build(build);
    const std::string path = qav::bm::TermFreqPath(build.file("WordList"));
    const std::string bytes = qztest::ReadFile(path);
    // Each case gives a name, the file's bytes, whether the engine should start and the message
    // expected in its log; only the as-built file and the one with a changed last entry start, the
    // latter logging a checksum mismatch while the manifest is kept.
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
    // An entry packs tf in its top 12 bits and dl in its low 20: 3 << 20 | 17 decodes as tf 3, dl
    // 17.
    qz::bytes::Append<uint32_t>(entries, 3u << 20 | 17);
    // The largest tf, 4095, with a dl one below kReadTheRecord still decodes as a readable entry.
    qz::bytes::Append<uint32_t>(entries, 4095u << 20 | (qav::bm::kReadTheRecord - 1));
    // An all-ones entry decodes as unreadable with dl and tf 0, leaving both to the record.
    qz::bytes::Append<uint32_t>(entries, 0xFFFFFFFF);
    const auto* data = reinterpret_cast<const unsigned char*>(entries.data());
    const struct {
        bool readable;
        uint32_t dl, tf;
    } expected[] = {{true, 17, 3}, {true, qav::bm::kReadTheRecord - 1, 4095}, {false, 0, 0}};
    for (size_t j = 0; j < 3; ++j) {
        const qav::bm::PostingFreq freq = qav::bm::TermFreqFile::Decode(data, j);
        EXPECT_EQ(freq.readable, expected[j].readable) << j;
        EXPECT_EQ(freq.dl, expected[j].dl) << j;
        EXPECT_EQ(freq.tf, expected[j].tf) << j;
    }
}

// The lists of the posting list file by term number.
std::vector<std::string> SplitLists(const std::string& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const uint32_t terms = qz::bytes::Load<uint32_t>(data + 8);
    // After the header come terms + 1 u64 offsets, so with 2 terms the lists begin 24 bytes past
    // the header; each offset counts from there.
    const size_t lists = qav::bm::kPostingListHeaderBytes + 8 * (size_t{terms} + 1);
    std::vector<std::string> out;
    for (uint32_t t = 0; t < terms; ++t) {
        const uint64_t begin = qz::bytes::Load<uint64_t>(data + qav::bm::kPostingListHeaderBytes + 8 * t);
        const uint64_t end = qz::bytes::Load<uint64_t>(data + qav::bm::kPostingListHeaderBytes + 8 * (t + 1));
        // List t spans from offset t to offset t + 1, so equal offsets give an empty string.
        out.push_back(bytes.substr(lists + begin, end - begin));
    }
    return out;
}

TEST(PostingListFile, ListsGiveTheTermsPostingsAndAnIndexWithoutThemAnswersTheSame) {
    TestBuild build;
    Build(build);
    const std::string path = qav::bm::PostingListPath(build.file("WordList"));
    const std::string bytes = qztest::ReadFile(path);
    // Answers with both files present, kept for comparison with the altered indexes below.
    const auto withFile = Answers(build.index());

    // A term's list is its postings from the last, with what their records
    // give, read in the mapping or with a read call.
    {
        qav::CBMEngine engine;
        ASSERT_TRUE(qav_bm_test::LoadFullTextEngine(engine, build.index()));
        // false reads the list in the mapping and leaves bytes empty; true makes PostingList copy
        // the list into bytes with a read call.
        for (const bool read : {false, true}) {
            for (const char* name : {"alpha", "gamma"}) {
                const qav::bm::CHashNodeBM* node = engine.FindTerm(name);
                ASSERT_NE(node, nullptr) << name;
                qav::bm::PostingListCursor list;
                std::vector<unsigned char> bytes;
                ASSERT_TRUE(engine.PostingList(*node, &list, read ? &bytes : nullptr)) << name;
                EXPECT_EQ(bytes.empty(), !read) << name;
                qav::bm::ListedPosting listed;
                // The list runs from the term's last posting to its first, so j counts down from
                // postingCount - 1 to 0.
                for (size_t j = node->postingCount; j-- > 0;) {
                    qav::bm::Posting posting;
                    ASSERT_TRUE(engine.DecodeHashNode(*node, j, &posting));
                    // ReadPostingFreq gives what the posting's record holds for this term, the
                    // values the list must repeat.
                    const qav::bm::PostingFreq record = engine.ReadPostingFreq(posting, node->termNumber);
                    ASSERT_TRUE(list.Next(&listed)) << name << " posting " << j;
                    EXPECT_EQ(listed.fieldKey, qav::bm::DocKey(posting.shard, posting.termListOffset))
                        << name << " posting " << j;
                    EXPECT_EQ(listed.docOffset, posting.docOffset) << name << " posting " << j;
                    EXPECT_EQ(listed.field, posting.field) << name << " posting " << j;
                    // Both the listed frequency and the record's must be readable, with equal dl
                    // and tf.
                    EXPECT_TRUE(listed.freq.readable && record.readable && listed.freq.dl == record.dl &&
                                listed.freq.tf == record.tf)
                        << name << " posting " << j;
                }
                // After exactly postingCount entries the cursor ends, without marking the list
                // damaged.
                EXPECT_FALSE(list.Next(&listed)) << name;
                EXPECT_FALSE(list.damaged()) << name;
            }
        }
        // Their chunks hold fewer postings than the term table counts: no list.
        for (const char* name : {"common", "beta"}) {
            qav::bm::PostingListCursor list;
            std::vector<unsigned char> bytes;
            // With or without a read buffer, PostingList refuses these terms, whose chunks hold
            // fewer postings than counted.
            EXPECT_FALSE(engine.PostingList(*engine.FindTerm(name), &list)) << name;
            EXPECT_FALSE(engine.PostingList(*engine.FindTerm(name), &list, &bytes)) << name;
        }
    }

    ASSERT_EQ(std::remove(build.file(qav::kManifestName).c_str()), 0);
    // A term whose list ends early is read as without the file.
    std::vector<std::string> lists = SplitLists(bytes);
    for (std::string& list : lists)
        if (!list.empty()) list.pop_back();
    ASSERT_TRUE(qav::bm::WritePostingListFile(path, lists));
    ExpectSame(withFile, Answers(build.index()), "lists cut short");
    // An index built before the file.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ExpectSame(withFile, Answers(build.index()), "without the file");
    // and before the term frequency file.
    ASSERT_EQ(std::remove(qav::bm::TermFreqPath(build.file("WordList")).c_str()), 0);
    // With neither file, answers still come from the postings and records alone and must match.
    ExpectSame(withFile, Answers(build.index()), "without either file");
}

// A ranked page reads its terms in place at their first search and keeps
// what their second reads of their lists: the postings and scores that the
// chunks and records give, which the third reads. Where another search read
// a term's postings before, the page keeps only the scores beside them.
TEST(PostingListFile, ARankedPageKeepsATermsListAsItsChunksAndRecordsGiveItFromItsSecondSearchOn) {
    TestBuild build;
    Build(build);
    // This second engine is never searched, so its GetTerm2DocBuffer and GetTermScores give the
    // values the searched engine's kept ones must equal.
    qav::CBMEngine reference;
    ASSERT_TRUE(qav_bm_test::LoadFullTextEngine(reference, build.index()));
    qav::CBMEngine engine;
    ASSERT_TRUE(qav_bm_test::LoadFullTextEngine(engine, build.index()));
    qav::g_pBMEngine = &engine;
    qav::CBMSearch search;
    search.BMSearchInit();
    testing::internal::CaptureStdout();
    // Each pass starts from an emptied cache; in the second, alpha's postings are fetched with
    // GetTerm2DocBuffer before any search and held in readBefore.
    for (const bool postingsRead : {false, true}) {
        engine.FreeCache();
        const qav::bm::CHashNodeBM* alpha = engine.FindTerm("alpha");
        const qav::bm::CHashNodeBM* gamma = engine.FindTerm("gamma");
        ASSERT_TRUE(alpha && gamma);
        const qav::BMRecordBuffer readBefore = postingsRead ? engine.GetTerm2DocBuffer(*alpha) : nullptr;
        // The same two-term query is asked three times, and after each ask the cached state of
        // both terms is checked.
        for (int asked = 1; asked <= 3; ++asked) {
            qav::CBMRet* ret = search.BM25("alpha gamma", 10, 0);
            ASSERT_NE(ret, nullptr);
            ret->Clear();
            for (const qav::bm::CHashNodeBM* node : {alpha, gamma}) {
                const std::string label = node->name + " asked " + std::to_string(asked) +
                                          (postingsRead ? ", its postings read before" : "");
                qav::BMRecordBuffer postings;
                bool repeated = false;
                const qav::BMTermScoresPtr kept = engine.CachedTermScores(*node, &postings, &repeated);
                // After the first ask nothing is kept for either term, and CachedTermScores
                // reports repeated.
                if (asked == 1) {
                    EXPECT_EQ(kept, nullptr) << label;
                    EXPECT_TRUE(repeated) << label;
                    continue;
                }
                ASSERT_NE(kept, nullptr) << label;
                // From the second ask on, the kept postings are the buffer GetTerm2DocBuffer
                // returns, and for alpha in the second pass the one fetched before the searches.
                EXPECT_EQ(postings, engine.GetTerm2DocBuffer(*node)) << label;  // the cache's own
                if (readBefore && node == alpha) {
                    EXPECT_EQ(postings, readBefore) << label;
                }
                // GetTermScores must hand back the kept scores themselves.
                EXPECT_EQ(engine.GetTermScores(*node), kept) << label;
                const qav::bm::CHashNodeBM& same = *reference.FindTerm(node->name);
                // Against the reference engine the buffers' contents are compared, not the
                // buffers.
                EXPECT_EQ(*postings, *reference.GetTerm2DocBuffer(same)) << label;
                const qav::BMTermScoresPtr expected = reference.GetTermScores(same);
                // Both lists must be complete, then agree posting by posting.
                EXPECT_TRUE(kept->complete && expected->complete) << label;
                ASSERT_EQ(kept->postings.size(), expected->postings.size()) << label;
                for (size_t j = 0; j < kept->postings.size(); ++j) {
                    const qav::BMScoredPosting& x = kept->postings[j];
                    const qav::BMScoredPosting& y = expected->postings[j];
                    EXPECT_TRUE(x.fieldKey == y.fieldKey && x.dl == y.dl && x.tf == y.tf && x.readable == y.readable)
                        << label << " posting " << j;
                }
            }
        }
    }
    testing::internal::GetCapturedStdout();
    search.BMSearchExit();
    qav::g_pBMEngine = nullptr;
    qav::g_nEngineType = qav::kEngineStructured;
}

TEST(PostingListFile, ACursorReadsEveryKindOfPostingAndStopsAtADamagedList) {
    std::vector<unsigned char> postings(4 * qav::bm::kPostingEntryBytes);
    // Each case is a posting (shard, term-list offset, document offset, field) and the frequency
    // the list pairs with it (readable, dl, tf).
    const struct {
        qav::bm::Posting posting;
        qav::bm::PostingFreq freq;
    } cases[] = {
        {{0, 100, 7, 0}, {true, 12, 1}},
        {{0, 5000000, 7, 9}, {true, 0xFFFFF, 4095}},      // same document, a field past the head's bits
        {{3, 40, 2, 1}, {false, 0, 0}},                   // another shard, a lower document offset
        {{3, 0xFFFFFFFF, 0xFFFFFFFF, 255}, {true, 0, 0}},  // a record without the term
    };
    std::vector<qav::bm::PostingFreq> freqs;
    for (size_t j = 0; j < 4; ++j) {
        qav::bm::EncodeDocOffset(postings.data(), j, cases[j].posting);
        freqs.push_back(cases[j].freq);
    }
    std::string list;
    // EncodePostingList writes the four postings and their frequencies as one list, read back by a
    // cursor told to expect 4.
    qav::bm::EncodePostingList(postings, freqs, &list);
    const auto* begin = reinterpret_cast<const unsigned char*>(list.data());
    qav::bm::PostingListCursor cursor(begin, begin + list.size(), 4);
    qav::bm::ListedPosting listed;
    // The cursor yields the last posting first, so cases are checked from index 3 down to 0.
    for (size_t j = 4; j-- > 0;) {
        ASSERT_TRUE(cursor.Next(&listed)) << j;
        const qav::bm::Posting& posting = cases[j].posting;
        EXPECT_EQ(listed.fieldKey, qav::bm::DocKey(posting.shard, posting.termListOffset)) << j;
        EXPECT_EQ(listed.docOffset, posting.docOffset) << j;
        EXPECT_EQ(listed.field, posting.field) << j;
        EXPECT_EQ(listed.freq.readable, cases[j].freq.readable) << j;
        EXPECT_EQ(listed.freq.dl, cases[j].freq.dl) << j;
        EXPECT_EQ(listed.freq.tf, cases[j].freq.tf) << j;
    }
    // A fifth Next fails, and the list is not marked damaged.
    EXPECT_FALSE(cursor.Next(&listed));
    EXPECT_FALSE(cursor.damaged());

    // The list one byte short, the list with one extra zero byte, and twelve 0xFF bytes must each
    // mark the cursor damaged before four postings are read.
    for (const std::string& damaged : {list.substr(0, list.size() - 1), list + '\0', std::string(12, '\xFF')}) {
        const auto* at = reinterpret_cast<const unsigned char*>(damaged.data());
        qav::bm::PostingListCursor reader(at, at + damaged.size(), 4);
        int read = 0;
        while (reader.Next(&listed)) ++read;
        EXPECT_TRUE(reader.damaged()) << damaged.size();
        EXPECT_LT(read, 4) << damaged.size();
    }
}

TEST(PostingListFile, ADamagedFileStopsTheStart) {
    TestBuild build;
    Build(build);
    const std::string path = qav::bm::PostingListPath(build.file("WordList"));
    const std::string bytes = qztest::ReadFile(path);
    // The same cases as for the term frequency file, except that the change kept with the manifest
    // is the last byte rather than the last 4-byte entry.
    const std::vector<qav_bm_test::FileDamage> cases = {
        {"as built", bytes, true, nullptr},
        {"one byte changed, file list kept", Patched(bytes, bytes.size() - 1, 0x55, 1), true, "its checksum differs"},
        {"another magic", Patched(bytes, 0, 0x4C505A52, 4), false, "is damaged"},
        {"another version", Patched(bytes, 4, 2, 4), false, "is damaged"},
        {"cut by one byte", bytes.substr(0, bytes.size() - 1), false, "is damaged"},
        {"lists beyond the file", Patched(bytes, 16, uint64_t{1} << 40, 8), false, "is damaged"},
        {"empty", "", false, "is damaged"},
    };
    qav_bm_test::ExpectStartsOnlyWhereUndamaged(build, path, cases);
}

}  // namespace
