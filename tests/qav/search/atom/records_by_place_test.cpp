// Records ordered by the places of their anchors: every record of the range
// once, file by file and stretch by stretch, in the result's order within a
// stretch, and anchors outside the files last.
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "qav/index/format/offset_record.h"
#include "qav/search/atom/record_walk.h"
#include "qav/search/atom/records_by_place.h"

namespace {

using Seen = std::tuple<int, uint32_t, int>;  // file, position, word index

constexpr uint32_t kStretch = uint32_t{1} << qav::kAnchorStretchBits;

class RecordsByPlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // File 0 spans three stretches and a bit, file 1 less than one.
        corpus_.files.resize(2);
        corpus_.files[0].count = 3 * kStretch + 10;
        corpus_.files[1].count = 100;
        ASSERT_TRUE(result_.AtomRetInit(2));
        result_.Take();
    }
    void TearDown() override { result_.Release(); }

    // One segment of records of the given (file, position, index), of
    // `width` bytes, each with the clause and span bytes given.
    void AddSegment(const std::vector<Seen>& records, int width = 9, uint8_t clause = 0, uint8_t span = 0) {
        std::vector<unsigned char>& bytes = buffers_.emplace_back(records.size() * static_cast<size_t>(width));
        for (size_t r = 0; r < records.size(); ++r) {
            qav::CSortIdxUnit unit;
            unit.file_no = static_cast<uint8_t>(std::get<0>(records[r]));
            unit.position = std::get<1>(records[r]);
            unit.index = static_cast<int16_t>(std::get<2>(records[r]));
            unit.clause = clause;
            unit.span = span;
            qav::EncodeOffsetRecord(unit, width, bytes.data() + r * static_cast<size_t>(width));
        }
        ASSERT_TRUE(result_.AddSegment(bytes.data(), 0, static_cast<int>(records.size()), static_cast<uint8_t>(width)));
    }

    std::vector<Seen> Ordered(int64_t from, int64_t to) const {
        const qav::RecordsByAnchorPlace ordered(result_, corpus_, from, to);
        std::vector<Seen> seen;
        ordered.ForEachBatch<3>([&](const qav::OffsetRecordInfo* records, size_t count) {
            for (size_t i = 0; i < count; ++i)
                seen.emplace_back(records[i].fileNo, records[i].position, records[i].wordIndex);
            return false;
        });
        EXPECT_EQ(seen.size(), ordered.size());
        return seen;
    }

    qav::RecordCompareContext corpus_;
    qav::CAtomRet result_;
    std::vector<std::vector<unsigned char>> buffers_;
};

TEST_F(RecordsByPlaceTest, RecordsComeFileByFileAndStretchByStretch) {
    const Seen pastFile1{1, 99, 5};           // anchor 104: outside file 1
    const Seen beforeFile0{0, 3, -4};         // anchor -1
    const Seen lateInFile0{0, 3 * kStretch, 2};
    const Seen file1{1, 40, 1};
    const Seen stretch1a{0, kStretch + 7, 0};
    const Seen stretch0{0, kStretch - 3, 1};  // the anchor (not the sentence) is in stretch 0
    const Seen stretch1b{0, kStretch - 2, 3};
    const Seen stretch1c{0, kStretch + 1, 0};
    AddSegment({pastFile1, lateInFile0, file1, stretch1a});
    AddSegment({beforeFile0, stretch0, stretch1b, stretch1c});

    EXPECT_EQ(Ordered(0, 8),
              (std::vector<Seen>{stretch0, stretch1a, stretch1b, stretch1c, lateInFile0, file1, pastFile1, beforeFile0}));
    // A range across the segments, and one inside a segment.
    EXPECT_EQ(Ordered(2, 6), (std::vector<Seen>{stretch0, stretch1a, file1, beforeFile0}));
    EXPECT_EQ(Ordered(5, 7), (std::vector<Seen>{stretch0, stretch1b}));
    EXPECT_EQ(Ordered(3, 3), std::vector<Seen>{});
}

TEST_F(RecordsByPlaceTest, ALaterOrderingOfFewerRecordsKeepsNoneOfTheEarlier) {
    // A thousand records of one stretch, which keep their order.
    std::vector<Seen> many;
    for (uint32_t p = 0; p < 1000; ++p) many.emplace_back(0, 3 * kStretch - 1 - 3 * p, 0);
    AddSegment(many);
    AddSegment({{1, 50, 0}, {0, 20, 0}});
    EXPECT_EQ(Ordered(0, 1000), many);
    EXPECT_EQ(Ordered(1000, 1002), (std::vector<Seen>{{0, 20, 0}, {1, 50, 0}}));
    EXPECT_EQ(Ordered(999, 1001), (std::vector<Seen>{many.back(), {1, 50, 0}}));
}

// Records of 8 bytes kept beside records of 9 (in one stretch: in the
// result's order) read as they do in the index: their span 0, the clause and
// span bytes of both whole.
TEST_F(RecordsByPlaceTest, NarrowRecordsBesideWideOnesReadAsInTheIndex) {
    AddSegment({{0, 30, 0}}, 8, 5);
    AddSegment({{0, 20, 0}}, 9, 6, 7);
    const qav::RecordsByAnchorPlace ordered(result_, corpus_, 0, 2);
    std::vector<std::tuple<uint32_t, int, int>> seen;  // position, clause, span
    ordered.ForEachBatch<8>([&](const qav::OffsetRecordInfo* records, size_t count) {
        for (size_t i = 0; i < count; ++i) seen.emplace_back(records[i].position, records[i].clause, records[i].span);
        return false;
    });
    EXPECT_EQ(seen, (std::vector<std::tuple<uint32_t, int, int>>{{30, 5, 0}, {20, 6, 7}}));
}

// Only results of 8- and 9-byte records are ordered, and only where the
// corpus outgrows fast random reads and the records lie dense in it.
TEST_F(RecordsByPlaceTest, OrderingIsWorthItOnALargeCorpusOfDenseRecords) {
    AddSegment({{0, 30, 0}}, 8);
    qav::RecordCompareContext large;
    large.files.resize(1);
    large.files[0].count = static_cast<uint32_t>(qav::kWordBytesReadFastAtRandom / 4 + 64);
    const int64_t dense = large.files[0].count / 64 + 1;
    EXPECT_TRUE(qav::WorthOrderingByPlace(result_, dense, large));
    EXPECT_FALSE(qav::WorthOrderingByPlace(result_, dense / 2, large));
    EXPECT_FALSE(qav::WorthOrderingByPlace(result_, dense, corpus_));
    std::vector<unsigned char>& odd = buffers_.emplace_back(7);
    ASSERT_TRUE(result_.AddSegment(odd.data(), 0, 1, 7));
    EXPECT_FALSE(qav::WorthOrderingByPlace(result_, dense, large));
}

}  // namespace
