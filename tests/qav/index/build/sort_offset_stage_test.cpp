// The offset sorting stage over a built index directory.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "build_fixture.h"
#include "qav/index/format/offset_record.h"
#include "qav/index/engine/qav_engine.h"
#include "qav/index/build/sort_offset_stage.h"
#include "qav/index/build/sorting_engine.h"
#include "common/platform/zq_sort.h"
#include "qav/index/format/record_compare.h"
#include "qav/index/format/unit_type.h"

namespace {

using qztest::BuildFixture;
using qztest::ReadFile;

// What the comparator saw while the stage ran.
qav::CQAVEngine* g_seenEngine = nullptr;
size_t g_seenDataFiles = 0;

int ByPositionNoting(const void* a, const void* b, void* context) {
    g_seenEngine = qav::g_pCQAVEngine;
    g_seenDataFiles = static_cast<const qav::RecordCompareContext*>(context)->files.size();
    const uint32_t pa = qz::bytes::Load<uint32_t>(static_cast<const unsigned char*>(a));
    const uint32_t pb = qz::bytes::Load<uint32_t>(static_cast<const unsigned char*>(b));
    return pa < pb ? 1 : pa > pb ? -1 : 0;  // descending: the opposite of the offset pass's order
}

qav::SortOffsetStageInput StageInput(qav::CQAVIdx& idx) {
    qav::SortOffsetStageInput input;
    input.config = &idx.m_Config;
    input.word_list = &idx.m_WordList_W;
    input.units = &idx.m_WordList_U;
    input.merged = &idx.m_Tables.units;
    input.offset_file_count = idx.m_nOffsetFileCount;
    input.order = {ByPositionNoting, ByPositionNoting, ByPositionNoting, nullptr};
    input.unsorted = &idx.m_UnsortedRegions;
    return input;
}

TEST(SortOffsetStage, SortsOverItsOwnDataFilesAndLeavesTheEngineAlone) {
    BuildFixture build;
    build.SetGroups({{build.AddFile({"我/r 爱/v 上海/ns", "我/r 爱/v 北京/ns"})},
                     {build.AddFile({"我/r 爱/v 天津/ns"})}});
    ASSERT_TRUE(build.Build());

    for (qav::CQAVEngine* previous : {static_cast<qav::CQAVEngine*>(nullptr), new qav::CQAVEngine()}) {
        qav::g_pCQAVEngine = previous;
        g_seenEngine = nullptr;
        g_seenDataFiles = 0;
        testing::internal::CaptureStdout();
        const bool ok = qav::SortOffsetStage(StageInput(build.idx), build.idx.m_SplitUnitHash);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok) << log;
        EXPECT_EQ(previous, qav::g_pCQAVEngine);
        delete previous;
        qav::g_pCQAVEngine = nullptr;

        EXPECT_EQ(0u, log.find("Reading Data...\nSorting Offset...")) << log;
        EXPECT_EQ(previous, g_seenEngine);
        EXPECT_EQ(2u, g_seenDataFiles);
    }
    // The unit 我_v| occurs three times, in both data files, sorted descending.
    const qav::CWord* unit = nullptr;
    for (const qav::CWord& word : build.idx.m_WordList_U.words)
        if (word.text == qztest::Gbk("我_v|")) unit = &word;
    ASSERT_NE(nullptr, unit);
    const std::string bytes = ReadFile(build.idx.m_Config.m_FileInfo.Offset + "_" + std::to_string(unit->file_no) + ".dat");
    uint32_t last = UINT32_MAX;
    for (int i = 0; i < 3; ++i) {
        const qav::CSortIdxUnit record =
            qav::DecodeOffsetRecord(reinterpret_cast<const unsigned char*>(bytes.data()) + unit->offset + i * 8, 8);
        EXPECT_LE(record.position, last);
        EXPECT_NE(record.position, 0u);  // read from the groups' parts
        last = record.position;
    }
}

TEST(SortOffsetStage, FailsWithoutDataOrOffsetFiles) {
    BuildFixture build;
    build.SetGroups({{build.AddFile({"我/r 爱/v 上海/ns"})}});
    ASSERT_TRUE(build.Build());
    testing::internal::CaptureStdout();
    qav::SortOffsetStageInput input = StageInput(build.idx);
    input.offset_file_count = 2;  // file 1 was never made
    EXPECT_FALSE(qav::SortOffsetStage(input, build.idx.m_SplitUnitHash));
    std::remove((build.idx.m_Config.m_FileInfo.Data + "_0.dat").c_str());
    EXPECT_FALSE(qav::SortOffsetStage(StageInput(build.idx), build.idx.m_SplitUnitHash));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(nullptr, qav::g_pCQAVEngine);
}

// The kinds' own comparators, behind other function pointers: the stage
// then sorts the records themselves, without keys, as one plain quicksort.
int PlainTagL(const void* a, const void* b, void* context) { return qav::Cmp_TagL(a, b, context); }
int PlainTagR(const void* a, const void* b, void* context) { return qav::Cmp_TagR(a, b, context); }
int PlainML(const void* a, const void* b, void* context) { return qav::Cmp_ML(a, b, context); }

// Units of more than 65,536 records are read, keyed, partitioned, finished
// and written back in slices on the sorting threads; small and middle units
// take their own roads. Every road leaves the bytes a plain sort on one
// thread leaves, equal contexts included: the corpus repeats its sentences.
TEST(SortOffsetStage, KeyedSortsOnThreadsLeaveThePlainSortsBytes) {
    const std::string verbs = "爱看想说做找买卖写读听走跑学教问答送借还";
    const std::string nouns = "书报信画歌诗茶饭车船门窗桌椅笔纸花草鱼鸟";
    auto character = [](const std::string& chars, size_t i) { return chars.substr(3 * (i % (chars.size() / 3)), 3); };
    std::mt19937 random(3);
    std::vector<std::string> lines;
    for (int i = 0; i < 70000; ++i) {
        // One frequent unit on each side of 我 ("|r_爱", "我_v|" and more),
        // with the contexts after and before it drawn from a few words.
        const size_t verb = random() % 5, noun = random() % 20, other = random() % 3;
        lines.push_back("我/r 爱" + character(verbs, verb) + "/v " + character(nouns, noun) + "/n 。/w " +
                        character(nouns, other) + character(verbs, i % 20) + "/n");
    }
    BuildFixture build;
    build.SetGroups({{build.AddFile(std::vector<std::string>(lines.begin(), lines.begin() + 35000))},
                     {build.AddFile(std::vector<std::string>(lines.begin() + 35000, lines.end()), 35000)}});
    ASSERT_TRUE(build.Build());
    ASSERT_GT(build.UnitCount("|r_爱", qav::UNIT_POS_R), 65536u);
    const std::string offsetPath = build.idx.m_Config.m_FileInfo.Offset + "_0.dat";
    const std::string unsorted = build.UnsortedOffsetFile(0);

    // Sorted in place, or read from the groups' parts as a build does.
    struct Run {
        bool keyed;
        int threads;
        bool fromParts;
    };
    std::string plain;
    for (const Run run : {Run{false, 1, false}, Run{true, 1, false}, Run{true, 4, false}, Run{true, 4, true}}) {
        qztest::WriteFile(offsetPath, run.fromParts ? std::string(unsorted.size(), '\0') : unsorted);
        build.idx.m_Config.m_SizeInfo.ThreadNum_Sort = run.threads;
        qav::SortOffsetStageInput input = StageInput(build.idx);
        if (!run.fromParts) input.unsorted = nullptr;
        input.order = run.keyed ? qav::RecordOrder{qav::Cmp_TagL, qav::Cmp_TagR, qav::Cmp_ML, nullptr}
                                : qav::RecordOrder{PlainTagL, PlainTagR, PlainML, nullptr};
        qav::CHashTable split(1024);
        testing::internal::CaptureStdout();
        const bool ok = qav::SortOffsetStage(input, split);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << log;
        if (!run.keyed) {
            plain = ReadFile(offsetPath);
            EXPECT_NE(unsorted, plain);
        } else {
            EXPECT_TRUE(ReadFile(offsetPath) == plain)
                << "keyed, " << run.threads << " threads" << (run.fromParts ? ", from the parts" : "");
        }
    }
    // The largest unit as one zq_quicksort_ex by its comparator leaves it.
    const qav::CWord* large = nullptr;
    for (const qav::CWord& unit : build.idx.m_WordList_U.words)
        if (unit.text == qztest::Gbk("|r_爱") && unit.type == qav::UNIT_POS_R) large = &unit;
    ASSERT_NE(nullptr, large);
    qav::SortingEngine corpus;
    ASSERT_TRUE(corpus.Load(build.idx.m_Config.m_FileInfo.Data, build.idx.m_WordList_W, build.idx.m_Config.m_Language));
    qav::RecordCompareContext context = corpus.Corpus(build.idx.m_Config.m_SizeInfo.SortCompWordLen);
    const size_t bytes = size_t{build.UnitCount("|r_爱", qav::UNIT_POS_R)} * 8;
    std::string region = unsorted.substr(static_cast<size_t>(large->offset), bytes);
    zq_quicksort_ex(region.data(), bytes / 8, 8, qav::Cmp_TagR, &context);
    EXPECT_TRUE(region == plain.substr(static_cast<size_t>(large->offset), bytes));
}

}  // namespace
