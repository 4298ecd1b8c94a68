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

    // One segment of 9-byte records of the given (file, position, index).
    void AddSegment(const std::vector<Seen>& records) {
        std::vector<unsigned char>& bytes = buffers_.emplace_back(records.size() * 9);
        for (size_t r = 0; r < records.size(); ++r) {
            qav::CSortIdxUnit unit;
            unit.file_no = static_cast<uint8_t>(std::get<0>(records[r]));
            unit.position = std::get<1>(records[r]);
            unit.index = static_cast<int16_t>(std::get<2>(records[r]));
            qav::EncodeOffsetRecord(unit, 9, bytes.data() + r * 9);
        }
        ASSERT_TRUE(result_.AddSegment(bytes.data(), 0, static_cast<int>(records.size()), 9));
    }

    std::vector<Seen> Ordered(int64_t from, int64_t to) const {
        const qav::RecordsByAnchorPlace ordered(result_, corpus_, from, to);
        std::vector<Seen> seen;
        for (size_t i = 0; i < ordered.size(); ++i)
            seen.emplace_back(ordered.data()[i].fileNo, ordered.data()[i].position, ordered.data()[i].wordIndex);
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

}  // namespace
