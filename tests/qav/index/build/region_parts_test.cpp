// Reading the unsorted records of the unit list from the groups' part files,
// as the sort does: any record range of one unit, and runs of units.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "qav/index/build/region_parts.h"
#include "qav/index/format/offset_record.h"
#include "qav/index/format/unit_type.h"
#include "support/test_support.h"

namespace {

// Three groups, so a unit's region is built from up to three slices, one per group, in group
// order.
constexpr size_t kGroups = 3;

// Units of mixed widths with slices in some groups, some groups writing
// fewer records than they counted; the parts written as the offset pass
// writes them, and the regions as the offset file lays them out.
class PartsFixture {
public:
    // For each unit and group, a group counts 0 to 4 records and writes either all of them or one
    // fewer. The unit's region holds the written slices in group order, then zero bytes up to the
    // counted total. Each group's part reserves its counted records at the unit's place but fills
    // only the written ones.
    explicit PartsFixture(size_t units) {
        // A fixed seed gives the same layout, and so the same failures, on every run.
        std::mt19937 random(7);
        std::string parts[kGroups];
        int64_t offset = 0;
        uint8_t next = 1;  // record bytes, so that every record reads apart
        for (size_t i = 0; i < units; ++i) {
            qav::CWord unit;
            unit.text = "u" + std::to_string(i);
            unit.type = i % 3 == 0 ? qav::UNIT_ML : qav::UNIT_POS_L;
            const size_t width = static_cast<size_t>(qav::OffsetRecordWidth(unit.type));
            std::string region;
            uint32_t total = 0;
            for (size_t g = 0; g < kGroups; ++g) {
                // About a quarter of the slices count nothing. For example, counted 3 and written
                // 2 reserves three records in the part but fills only two.
                const uint32_t counted = random() % 4 == 0 ? 0 : random() % 5;
                const uint32_t written = counted > 0 && random() % 5 == 0 ? counted - 1 : counted;
                counted_.push_back(counted);
                written_.push_back(written);
                const size_t start = parts[g].size();
                parts[g].resize(start + counted * width, '\0');
                // The "| 1" keeps every written byte odd and so never zero. The trailing-zero trim
                // below can then remove only reserved bytes that were never written.
                for (size_t b = 0; b < written * width; ++b) parts[g][start + b] = static_cast<char>(next++ | 1);
                region += parts[g].substr(start, written * width);
                total += counted;
            }
            // The unwritten records of all groups sit together at the region's end as zeros. For
            // example, counts 2, 3, 0 written as 2, 2, 0 give four written records and then one
            // zero record: 5 × width bytes.
            region.resize(total * width, '\0');
            unit.count = static_cast<int32_t>(total);
            // Regions follow one another without gaps, as they do in the offset file.
            unit.offset = offset;
            offset += static_cast<int64_t>(region.size());
            list_.words.push_back(unit);
            regions_.push_back(region);
        }
        for (size_t g = 0; g < kGroups; ++g) {
            // What a group never wrote past its last record is not in its part.
            while (!parts[g].empty() && parts[g].back() == '\0') parts[g].pop_back();
            paths_.push_back(dir_.file("part" + std::to_string(g)));
            qztest::WriteFile(paths_.back(), parts[g]);
        }
    }

    // counted_ and written_ hold one entry per unit and group, unit by unit: unit i, group g sits
    // at i * 3 + g.
    qav::RegionParts Parts() const { return qav::RegionParts(list_, paths_, counted_, written_); }
    const qav::CWordList& list() const { return list_; }
    const std::string& region(size_t unit) const { return regions_[unit]; }
    const std::string& path(size_t g) const { return paths_[g]; }

private:
    qztest::TempDir dir_;
    qav::CWordList list_;
    std::vector<std::string> paths_;
    std::vector<uint32_t> counted_, written_;
    std::vector<std::string> regions_;
};

// The buffer starts as 'x', so any byte the read fails to fill stands out against the region. A
// failed read returns the text "failed".
std::string Read(const qav::RegionParts& parts, size_t unit, uint64_t first, size_t n, int width) {
    std::string bytes(n * width, 'x');
    if (!parts.Read(unit, first, n, reinterpret_cast<unsigned char*>(bytes.data()))) return "failed";
    return bytes;
}

TEST(RegionParts, EveryRecordRangeReadsAsTheRegionHoldsIt) {
    // More units than lie between two of the stored part offsets.
    const PartsFixture fixture(100);
    qav::RegionParts parts = fixture.Parts();
    ASSERT_TRUE(parts.Open());
    for (size_t unit = 0; unit < fixture.list().words.size(); ++unit) {
        const int width = qav::OffsetRecordWidth(fixture.list().words[unit].type);
        const std::string& region = fixture.region(unit);
        const size_t count = region.size() / width;
        // The ranges include empty ones (n = 0) and ones that start at the region's end.
        for (size_t first = 0; first <= count; ++first)
            for (size_t n = 0; first + n <= count; ++n)
                ASSERT_EQ(Read(parts, unit, first, n, width), region.substr(first * width, n * width))
                    << "unit " << unit << " records " << first << "+" << n;
    }
}

TEST(RegionParts, RunsReadAsTheOffsetFileLaysThemOut) {
    const PartsFixture fixture(70);
    qav::RegionParts parts = fixture.Parts();
    ASSERT_TRUE(parts.Open());
    const auto& units = fixture.list().words;
    // begin steps by 3 and end by 5, which tries runs of many lengths without trying every pair.
    for (size_t begin = 0; begin < units.size(); begin += 3) {
        for (size_t end = begin + 1; end <= units.size(); end += 5) {
            std::string expected;
            for (size_t unit = begin; unit < end; ++unit) expected += fixture.region(unit);
            // The sort's span ends after the last unit's written records,
            // within its region.
            for (size_t cut : {size_t{0}, size_t{5}}) {
                // The cut trims 0 or 5 bytes from the run's end, but never more than the last
                // unit's region holds. The span can therefore stop inside that region; a 3-byte
                // last region is cut by 3.
                const size_t bytes = expected.size() - std::min(cut, fixture.region(end - 1).size());
                std::string read(bytes, 'x');
                ASSERT_TRUE(parts.ReadRun(begin, end, reinterpret_cast<unsigned char*>(read.data()), bytes));
                ASSERT_EQ(read, expected.substr(0, bytes)) << begin << "-" << end << " cut " << cut;
            }
        }
    }
}

TEST(RegionParts, APartShorterThanItsWrittenSlicesFailsTheRead) {
    const PartsFixture fixture(40);
    // Dropping the last byte of the last group's part leaves its final written record incomplete,
    // so reading the unit that owns that record must fail.
    const std::string last = fixture.path(kGroups - 1);
    const std::string bytes = qztest::ReadFile(last);
    ASSERT_GT(bytes.size(), 1u);
    qztest::WriteFile(last, bytes.substr(0, bytes.size() - 1));
    qav::RegionParts parts = fixture.Parts();
    ASSERT_TRUE(parts.Open());
    const auto& units = fixture.list().words;
    // The unit whose records the last group wrote last.
    size_t unit = units.size();
    for (size_t i = 0; i < units.size(); ++i) {
        const int width = qav::OffsetRecordWidth(units[i].type);
        std::string read(fixture.region(i).size(), 'x');
        // Each read's output is captured so that the error line is checked only for the unit whose
        // read failed.
        testing::internal::CaptureStdout();
        const bool ok = parts.Read(i, 0, read.size() / width, reinterpret_cast<unsigned char*>(read.data()));
        const std::string log = testing::internal::GetCapturedStdout();
        if (!ok) {
            unit = i;
            EXPECT_NE(log.find("Sort Offset Error: cannot read the records of [" + units[i].text + "] from " + last),
                      std::string::npos)
                << log;
        }
    }
    // If unit still equals units.size(), no read failed.
    ASSERT_LT(unit, units.size());
    std::string span(fixture.region(unit).size(), 'x');
    testing::internal::CaptureStdout();
    // A run of that unit alone reads the same short part, so it fails as well.
    EXPECT_FALSE(parts.ReadRun(unit, unit + 1, reinterpret_cast<unsigned char*>(span.data()), span.size()));
    testing::internal::GetCapturedStdout();

    // The counted and written lists are empty because only Open is used here. Open fails on the
    // second path, which does not exist.
    qav::RegionParts missing(fixture.list(), {fixture.path(0), last + ".gone"}, {}, {});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(missing.Open());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error open " + last + ".gone"), std::string::npos);
}

}  // namespace
