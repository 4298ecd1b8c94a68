// A search's records filed by sentence, and the joins that take a few probe
// sentences' records from it instead of walking all the records.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "merge_fixture.h"
#include "qav/search/merge/join_relation.h"
#include "qav/search/merge/merge_run.h"
#include "qav/search/merge/sentence_records.h"

using namespace mergetest;

namespace {

std::vector<uint32_t> RecordsOf(const qav::SentenceRecords& filing, uint8_t fileNo, uint32_t position) {
    std::vector<uint32_t> numbers;
    EXPECT_TRUE(filing.AddRecordsOf(fileNo, position, numbers));
    return numbers;
}

// (word index, clause, span) of the records ForEachRecordOf visits.
std::vector<std::tuple<int, int, int>> VisitedOf(const qav::SentenceRecords& filing, uint8_t fileNo,
                                                 uint32_t position) {
    std::vector<std::tuple<int, int, int>> visited;
    EXPECT_TRUE(filing.ForEachRecordOf(fileNo, position, [&](const qav::OffsetRecordInfo& record) {
        EXPECT_EQ(record.fileNo, fileNo);
        EXPECT_EQ(record.position, position);
        visited.emplace_back(record.wordIndex, record.clause, record.span);
    }));
    return visited;
}

TEST(SentenceRecords, RecordsAreNumberedAcrossSegmentsAndFiledBySentence) {
    MergeCorpus data;
    // Sentences 1 to 3 lie in one block of places; a record of a file the
    // corpus lacks is numbered but not filed.
    AtomResult atom({{Sentence(3), 2},
                     {Sentence(1), 0},
                     {Sentence(3), 5},
                     {Sentence(3), 1, 1},
                     {Sentence(0), 0, 7},
                     {Sentence(1), 4},
                     {Sentence(2), 0}});
    atom.result.Take();
    ASSERT_TRUE(atom.result.AddSegment(atom.buffer.data(), 0, 5, 8));
    ASSERT_TRUE(atom.result.AddSegment(atom.buffer.data(), 5 * 8, 2, 8));
    qav::SentenceRecords filing;
    bool cut = true;
    ASSERT_TRUE(filing.Fill(atom.result, data.ctx, cut));
    EXPECT_FALSE(cut);
    EXPECT_EQ(RecordsOf(filing, 0, Sentence(3)), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(RecordsOf(filing, 0, Sentence(1)), (std::vector<uint32_t>{1, 5}));
    EXPECT_EQ(RecordsOf(filing, 1, Sentence(3)), (std::vector<uint32_t>{3}));
    EXPECT_EQ(RecordsOf(filing, 0, Sentence(2)), (std::vector<uint32_t>{6}));
    EXPECT_TRUE(RecordsOf(filing, 0, Sentence(4)).empty());
    std::vector<uint32_t> numbers;
    EXPECT_FALSE(filing.AddRecordsOf(7, Sentence(0), numbers));
    EXPECT_FALSE(filing.AddRecordsOf(0, kWords, numbers));
    EXPECT_TRUE(numbers.empty());
    // The records themselves, the last numbered first.
    using Visited = std::vector<std::tuple<int, int, int>>;
    EXPECT_EQ(VisitedOf(filing, 0, Sentence(3)), (Visited{{5, 0, 0}, {2, 0, 0}}));
    EXPECT_EQ(VisitedOf(filing, 0, Sentence(1)), (Visited{{4, 0, 0}, {0, 0, 0}}));
    EXPECT_TRUE(VisitedOf(filing, 0, Sentence(4)).empty());
    EXPECT_FALSE(filing.ForEachRecordOf(7, Sentence(0), [](const qav::OffsetRecordInfo&) {}));
}

TEST(SentenceRecords, RecordsOfWidthNineKeepTheirSpan) {
    MergeCorpus data;
    AtomResult atom({{Sentence(2), 1, 0, 3, 4}, {Sentence(2), 6, 0, 5, 0}, {Sentence(2), 2, 1, 0, 254}},
                    qav::UNIT_ML, 9);
    qav::SentenceRecords filing;
    bool cut = true;
    ASSERT_TRUE(filing.Fill(atom.result, data.ctx, cut));
    using Visited = std::vector<std::tuple<int, int, int>>;
    EXPECT_EQ(VisitedOf(filing, 0, Sentence(2)), (Visited{{6, 5, 0}, {1, 3, 4}}));
    EXPECT_EQ(VisitedOf(filing, 1, Sentence(2)), (Visited{{2, 0, 254}}));
}

// Many records, filed in shares, at sentence positions of every place
// within a block, some records several times in one sentence: each
// sentence's records are found in full and in the walk's order.
TEST(SentenceRecords, ManyRecordsAreFoundByEverySentenceInTheWalksOrder) {
    MergeCorpus data;
    std::mt19937 random(11);
    std::vector<Rec> records;
    for (int i = 0; i < 40000; ++i) {
        const auto position = static_cast<uint32_t>(kSentence + random() % 3000);
        records.push_back({position, static_cast<int16_t>(random() % 9), static_cast<uint8_t>(random() % 2),
                           static_cast<uint8_t>(random() % 4), static_cast<uint8_t>(random() % 200)});
    }
    AtomResult atom(records, qav::UNIT_ML, 9);
    qav::SentenceRecords filing;
    bool cut = true;
    ASSERT_TRUE(filing.Fill(atom.result, data.ctx, cut));
    EXPECT_FALSE(cut);
    std::map<std::pair<int, uint32_t>, std::vector<uint32_t>> numbers;
    std::map<std::pair<int, uint32_t>, std::vector<std::tuple<int, int, int>>> visited;
    for (size_t n = 0; n < records.size(); ++n) {
        const Rec& r = records[n];
        numbers[{r.file, r.position}].push_back(static_cast<uint32_t>(n));
        auto& seen = visited[{r.file, r.position}];
        seen.insert(seen.begin(), {r.index, r.clause, r.span});
    }
    for (uint8_t file = 0; file < 2; ++file) {
        for (uint32_t position = kSentence; position < kSentence + 3000; ++position) {
            SCOPED_TRACE(::testing::Message() << "file " << int{file} << " position " << position);
            const std::pair<int, uint32_t> sentence{file, position};
            EXPECT_EQ(RecordsOf(filing, file, position), numbers[sentence]);
            EXPECT_EQ(VisitedOf(filing, file, position), visited[sentence]);
        }
    }
}

// A join's corpus, search and work area.
class SentenceRecordsJoin : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(area.ForMergeInit(8, 64, nullptr)); }

    MergeCorpus data;
    FakeEnv env{data.ctx};
    qav::CForMerge area;
};

// A join of a few probe hits with a large search pairs exactly as the walk
// of the search's records: the walk is what the same join does when the
// search is marked incomplete. The relations are those without one meeting
// place, under which the list side's hits are gathered by sentence.
TEST_F(SentenceRecordsJoin, JoinsOfFewProbeSentencesPairAsTheWalkDoes) {
    // Two or three records in each sentence of both files, in two segments,
    // the second holding records of the first one's sentences; their clause
    // is 1 from word 5 on.
    std::vector<Rec> listRecords;
    for (uint8_t file = 0; file < 2; ++file)
        for (int i = 0; i < 12000; ++i)
            for (int word : {i % 5, i % 5 + 4})
                listRecords.push_back({Sentence(i), static_cast<int16_t>(word), file, uint8_t{word >= 5}});
    const int firstSegment = static_cast<int>(listRecords.size());
    for (int i = 0; i < 12000; i += 3) listRecords.push_back({Sentence(i), 8, 0, 1});
    AtomResult list(listRecords, qav::UNIT_POS_L);
    list.result.Take();
    ASSERT_TRUE(list.result.AddSegment(list.buffer.data(), 0, firstSegment, 8));
    ASSERT_TRUE(list.result.AddSegment(list.buffer.data(), static_cast<uint64_t>(firstSegment) * 8,
                                       static_cast<int32_t>(listRecords.size()) - firstSegment, 8));
    // A hundred probe hits in sentences far apart, two of them in one
    // sentence, one in a sentence the limits leave out.
    std::vector<Rec> probeRecords;
    for (int i = 0; i < 100; ++i)
        probeRecords.push_back({Sentence(i * 113 % 12000), static_cast<int16_t>(i % 4), static_cast<uint8_t>(i % 2)});
    probeRecords.push_back({Sentence(0), 6, 0, 1});
    AtomResult probe(probeRecords);
    env.excluded.insert({1, Sentence(113)});
    qav::CQAVRet probeMerged;
    ASSERT_TRUE(probeMerged.QAVRetInit(1000));
    for (const Rec& r : probeRecords) {
        qav::CRetInfo hit = qav::ClearedRetInfo();
        hit.file_no = r.file;
        hit.position = r.position;
        hit.start = static_cast<uint8_t>(r.index);
        hit.length = 1;
        hit.clause = r.clause;
        probeMerged.Add2QAVRetEx(hit);
    }

    size_t pairs = 0;
    for (const char* relation : {"*", "^", "SameSent", "InChunk"}) {
        for (bool listLeft : {true, false}) {
            for (bool merged : {false, true}) {
                SCOPED_TRACE(::testing::Message() << relation << (listLeft ? " list left" : " list right")
                                                  << (merged ? ", merged probe" : ", atom probe"));
                const qav::MergeSide probeSide =
                    merged ? qav::MergeSide::Merged(probeMerged) : qav::MergeSide::Atom(probe.result);
                const auto [joined, walked] = JoinWithAndWithoutShortcuts(area, env, list, probeSide, listLeft,
                                                                          qav::JoinRelationCode(relation));
                EXPECT_EQ(joined, walked);
                pairs += joined.size();
            }
        }
    }
    EXPECT_GT(pairs, size_t{400});
    EXPECT_FALSE(env.approximate);
}

// A probe side of many hits, up to a third of the list side's records and
// several in one sentence, pairs as the walk does under every relation:
// each probe hit takes its sentence's records from the filing. The list
// side's records carry spans, which make its hits' lengths, so that no
// record alone gives its hit.
TEST_F(SentenceRecordsJoin, JoinsOfManyProbeHitsPairAsTheWalkDoes) {
    std::vector<Rec> listRecords;
    for (uint8_t file = 0; file < 2; ++file)
        for (int i = 0; i < 9000; ++i)
            for (int word : {i % 4, i % 4 + 3, 8})
                listRecords.push_back({Sentence(i), static_cast<int16_t>(word), file, uint8_t{word >= 5},
                                       static_cast<uint8_t>((i + word) % 3)});
    AtomResult list(listRecords, qav::UNIT_ML, 9);
    std::vector<Rec> probeRecords;
    for (int i = 0; i < 9000; ++i)
        for (int word : {i % 3, 5})
            if (i % 2 == 0 || word == 5)
                probeRecords.push_back({Sentence(i), static_cast<int16_t>(word), static_cast<uint8_t>(i % 2),
                                        uint8_t{word >= 5}});
    AtomResult probe(probeRecords);
    env.excluded.insert({0, Sentence(40)});

    size_t pairs = 0;
    for (const char* relation : {"*", "^", "SameSent", "InChunk", "ShareTag", "ShareQuery", "SameLeft", "SameRight",
                                 "Link", "SameBoundary"}) {
        for (bool listLeft : {true, false}) {
            SCOPED_TRACE(::testing::Message() << relation << (listLeft ? " list left" : " list right"));
            const auto [joined, walked] = JoinWithAndWithoutShortcuts(
                area, env, list, qav::MergeSide::Atom(probe.result), listLeft, qav::JoinRelationCode(relation));
            EXPECT_EQ(joined, walked);
            pairs += joined.size();
        }
    }
    EXPECT_GT(pairs, size_t{20000});
    EXPECT_FALSE(env.approximate);
}

}  // namespace
