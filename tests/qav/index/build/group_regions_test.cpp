/*
 * Tests GroupSlices, which splits each listed unit's offset region into one slice per counting
 * group, takes occurrence records per group into buffers, and writes them to per-group part files
 * or, for a lone group whose slice coincides with the region, straight into the offset file. Every
 * test follows the same order: build slices from the list, the merged table and a group count,
 * call AddGroups, then WriteInPlace or SetPartFiles, feed records with Add or AddLine, then Close.
 * Close packs each region so the records met come first and lowers merged counts to what was met.
 * RegionBytes then reads the regions back through Regions.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "qav/index/build/add_word.h"
#include "qav/index/build/group_regions.h"
#include "qav/index/build/unit_records.h"
#include "qav/index/format/offset_record.h"
#include "qav/index/format/unit_type.h"
#include "support/test_support.h"

namespace {

// Scratch files of zeros in a folder of their own: one per group as its
// part, and an offset file.
class Files {
public:
    // Parts are created first, so part g is paths()[g] and fds()[g]; any file made later by Add
    // comes after them.
    explicit Files(size_t groups) {
        for (size_t g = 0; g < groups; ++g) Add("part" + std::to_string(g), 0);
    }
    // A file of size zeros; its descriptor.
    int Add(const std::string& name, size_t size) {
        paths_.push_back(dir_.file(name));
        // The handle stays in files_, so its descriptor remains open for GroupSlices until this
        // object is destroyed.
        files_.push_back(qz::OpenFile(paths_.back(), "w+b"));
        const std::string zeros(size, '\0');
        std::fwrite(zeros.data(), 1, zeros.size(), files_.back().get());
        // Flushed so the zeros are in the file before anything writes through the bare descriptor.
        std::fflush(files_.back().get());
        return fileno(files_.back().get());
    }
    // Descriptors in creation order, matching paths().
    std::vector<int> fds() const {
        std::vector<int> fds;
        for (const qz::FileHandle& file : files_) fds.push_back(fileno(file.get()));
        return fds;
    }
    const std::vector<std::string>& paths() const { return paths_; }
    const std::string& path(size_t n) const { return paths_[n]; }

private:
    // Declared first and so destroyed last, after the handles in files_ are closed.
    qztest::TempDir dir_;
    std::vector<std::string> paths_;
    std::vector<qz::FileHandle> files_;
};

// The listed units' records as the sort reads them from the parts at
// partPaths, each at its region's offset in a file of the given size.
std::string RegionBytes(const qav::GroupSlices& slices, const std::vector<std::string>& partPaths,
                        const qav::CWordList& list, size_t size) {
    qav::RegionParts regions = slices.Regions(partPaths);
    // Filled with 'x' so bytes no region covers stay distinct from the zeros a region's unmet tail
    // reads as.
    std::string bytes(size, 'x');
    // On failure a short message comes back instead of the bytes, which the callers' size and
    // content checks then report.
    if (!regions.Open()) return "parts not opened";
    for (size_t i = 0; i < list.words.size(); ++i) {
        const qav::CWord& unit = list.words[i];
        auto* at = reinterpret_cast<unsigned char*>(bytes.data()) + unit.offset;
        if (!regions.Read(i, 0, static_cast<uint32_t>(unit.count), at)) return "not read";
    }
    return bytes;
}

qav::CWord ListUnit(const std::string& text, int32_t type, int64_t offset, uint32_t count) {
    qav::CWord unit;
    unit.text = text;
    unit.type = type;
    unit.offset = offset;
    unit.count = static_cast<int32_t>(count);
    return unit;
}

qav::IdxUnitEntry Occurrence(const std::string& text, int32_t type, uint32_t position) {
    qav::IdxUnitEntry entry;
    entry.first.text = text;
    entry.first.type = type;
    // Only the position differs between occurrences, so the tests tell records apart by position
    // alone.
    entry.second = qav::CSortIdxUnit{1, position, 2, 0, 3};
    return entry;
}

// Positions of the records in bytes, from offset on.
std::vector<uint32_t> Positions(const std::string& bytes, int64_t offset, size_t count, int width) {
    std::vector<uint32_t> positions;
    for (size_t i = 0; i < count; ++i)
        positions.push_back(
            qav::DecodeOffsetRecord(reinterpret_cast<const unsigned char*>(bytes.data()) + offset + i * width, width)
                .position);
    return positions;
}

TEST(GroupSlices, RecordsReachTheirSliceInOrderWhateverTheBufferHolds) {
    // One record, exactly one buffer, two buffers and 3 more, and more than kSliceWrites buffers'
    // worth, so flushing on a full buffer and the final partial flush are both reached.
    const uint32_t counts[] = {1, qav::kSliceBufferRecords, 2 * qav::kSliceBufferRecords + 3,
                               2 * qav::kSliceWrites * qav::kSliceBufferRecords + 5};
    const int32_t types[] = {qav::UNIT_ML, qav::UNIT_POS_L};
    for (int32_t type : types) {
        for (uint32_t count : counts) {
            // A lone group writes straight into the offset file when its slice lies where the region does.
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(std::to_string(type) + " x " + std::to_string(count) + (inPlace ? " in place" : ""));
                const int width = qav::OffsetRecordWidth(type);
                // The lone group's slice starts at 0 in its part, so it lies where the region does
                // only when the region is at offset 0; otherwise the region follows two records of
                // another unit.
                const int64_t offset = inPlace ? 0 : 2 * width;  // else after another unit's region
                qav::CountTable group(11);
                qav::CHashTable merged(11);
                group.Add("u", type, count);
                qav::AddWord(merged, "u", count, type);
                qav::CWordList list;
                list.words = {ListUnit("u", type, offset, count)};
                qav::ReadyOffsetInfo(merged, list);
                qav::GroupSlices slices(list, merged, 1);
                // The second argument is a thread count.
                ASSERT_TRUE(slices.AddGroups({&group}, 2));
                EXPECT_FALSE(slices.AddGroups({&group}, 2));  // every group has its slices
                Files files(1);
                // Only the offset file is sized; the part starts empty.
                const size_t size = offset + size_t{count} * width;
                const int offsetFd = files.Add("Offset_0.dat", size);
                // WriteInPlace decides whether records go to offsetFd, so part files are set only
                // when it declines.
                ASSERT_EQ(slices.WriteInPlace(offsetFd), inPlace);
                if (!inPlace) slices.SetPartFiles({files.fds()[0]});

                // Add returns 1 for a stored record and -1 once the slice holds its counted
                // records or the unit has no slice.
                for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(slices.Add(0, Occurrence("u", type, i)), 1);
                EXPECT_EQ(slices.Add(0, Occurrence("u", type, count)), -1);  // slice full
                EXPECT_EQ(slices.Add(0, Occurrence("v", type, 0)), -1);      // never counted
                ASSERT_TRUE(slices.Close(merged, 2));

                EXPECT_EQ(merged.GetHashNode("u", type)->count, count);
                const qav::GroupSlice* slice = slices.Slice(0, "u", type);
                ASSERT_NE(slice, nullptr);
                // After Close the buffer is released and every counted record has been written.
                EXPECT_EQ(slice->records, nullptr);
                EXPECT_EQ(slice->written, count);
                // In place the records sit in the offset file, path(1), since the part was made
                // first as path(0).
                const std::string bytes = RegionBytes(slices, {files.path(inPlace ? 1 : 0)}, list, size);
                ASSERT_EQ(bytes.size(), size);
                // RegionBytes reads only into regions, so the leading bytes keep their 'x'.
                EXPECT_EQ(bytes.substr(0, offset), std::string(offset, 'x'));  // no region there
                std::vector<uint32_t> expected;
                for (uint32_t i = 0; i < count; ++i) expected.push_back(i);
                EXPECT_EQ(Positions(bytes, offset, count, width), expected);
            }
        }
    }
}

TEST(GroupSlices, FrequentUnitsGetAPartOfTheirRecordsAsBuffer) {
    // Up to kSliceBufferRecords a unit buffers all its records, and up to kSliceWrites buffers'
    // worth it gets one buffer. Above that it gets its count divided by kSliceWrites; for example
    // 4·B·W+1 records give 4·B.
    const std::vector<std::pair<uint32_t, uint32_t>> cases = {
        {0, 0},
        {1, 1},
        {qav::kSliceBufferRecords, qav::kSliceBufferRecords},
        {qav::kSliceBufferRecords * qav::kSliceWrites, qav::kSliceBufferRecords},
        {qav::kSliceBufferRecords * qav::kSliceWrites * 4 + 1, qav::kSliceBufferRecords * 4},
    };
    for (const auto& [count, records] : cases) EXPECT_EQ(qav::SliceBufferRecords(count), records) << count;
}

TEST(GroupSlices, UnitsOutsideTheListGetNoBuffer) {
    qav::CountTable group(11);
    qav::CHashTable merged(11);
    group.Add("pruned", qav::UNIT_ML, 2);
    qav::AddWord(merged, "pruned", 2, qav::UNIT_ML);
    qav::CWordList list;
    Files parts(1);
    // The list is empty, so the unit is counted but not listed.
    qav::GroupSlices slices(list, merged, 1);
    ASSERT_TRUE(slices.AddGroups({&group}, 1));
    slices.SetPartFiles(parts.fds());
    // A counted but unlisted unit still gets a slice, with count 0, so Add refuses it; a unit no
    // group counted gets none.
    ASSERT_NE(slices.Slice(0, "pruned", qav::UNIT_ML), nullptr);
    EXPECT_EQ(slices.Slice(0, "pruned", qav::UNIT_ML)->count, 0u);
    EXPECT_EQ(slices.Slice(0, "missing", qav::UNIT_ML), nullptr);
    EXPECT_EQ(slices.Add(0, Occurrence("pruned", qav::UNIT_ML, 0)), -1);
    EXPECT_TRUE(slices.Close(merged, 1));
    // Nothing is written for a slice of count 0.
    EXPECT_EQ(qztest::ReadFile(parts.path(0)), "");
}

TEST(GroupSlices, ClosingPacksGroupsThatWroteLessThanTheyCounted) {
    const int width = qav::OffsetRecordWidth(qav::UNIT_ML);
    // Group 0 counted 3 and meets 1, group 1 meets all it counted (either
    // held in its buffer or partly written before closing), group 2 never
    // met the unit.
    for (uint32_t secondCount : {2u, qav::kSliceBufferRecords + 2}) {
        SCOPED_TRACE(secondCount);
        qav::CountTable first(11), second(11), third(11);
        qav::CHashTable merged(11);
        first.Add("u", qav::UNIT_ML, 3);
        second.Add("u", qav::UNIT_ML, secondCount);
        third.Add("w", qav::UNIT_ML, 1);
        qav::AddWord(merged, "u", 3 + secondCount, qav::UNIT_ML);
        qav::CWordList list;
        list.words = {ListUnit("u", qav::UNIT_ML, 0, 3 + secondCount)};
        qav::ReadyOffsetInfo(merged, list);
        Files parts(3);
        qav::GroupSlices slices(list, merged, 3);
        ASSERT_TRUE(slices.AddGroups({&first, &second, &third}, 1));
        slices.SetPartFiles(parts.fds());
        // Group 1's records lie after group 0's three in the region, yet its slice starts at 0
        // because its part holds only its own slices.
        EXPECT_EQ(slices.Slice(1, "u", qav::UNIT_ML)->offset, 0);  // the group's part holds its slices only
        EXPECT_EQ(slices.Slice(2, "u", qav::UNIT_ML)->count, 0u);  // never counted

        std::vector<uint32_t> expected = {10};
        ASSERT_EQ(slices.Add(0, Occurrence("u", qav::UNIT_ML, 10)), 1);
        EXPECT_EQ(slices.Add(2, Occurrence("u", qav::UNIT_ML, 30)), -1);
        for (uint32_t i = 0; i < secondCount; ++i) {
            ASSERT_EQ(slices.Add(1, Occurrence("u", qav::UNIT_ML, 20 + i)), 1);
            expected.push_back(20 + i);
        }
        // A buffer is written out only when it fills, so records reach the part during the pass
        // only when secondCount exceeds kSliceBufferRecords.
        EXPECT_EQ(slices.Slice(1, "u", qav::UNIT_ML)->written > 0, secondCount > qav::kSliceBufferRecords);
        ASSERT_TRUE(slices.Close(merged, 2));

        // The merged count drops from the counted 3 + secondCount to the met 1 + secondCount.
        EXPECT_EQ(merged.GetHashNode("u", qav::UNIT_ML)->count, 1 + secondCount);
        const std::string bytes = RegionBytes(slices, parts.paths(), list, (3 + secondCount) * width);
        EXPECT_EQ(Positions(bytes, 0, 1 + secondCount, width), expected);
        // Packing puts group 1's records right after group 0's single one, and the two records
        // group 0 counted but never met read as zeros at the region's end.
        EXPECT_EQ(bytes.substr((1 + secondCount) * width), std::string(2 * width, '\0'));
    }
}

TEST(GroupSlices, ClosingWritesRegionsThatFollowOneAnotherWhole) {
    // Regions back to back: held whole by two groups, one that a group met
    // less often than it counted (its tail reads as zeros), one partly
    // written during the pass, and small ones after them.
    const int width = qav::OffsetRecordWidth(qav::UNIT_ML);
    // Large enough that unit c's buffer fills and is written more than once before Close.
    const uint32_t large = 2 * qav::kSliceWrites * qav::kSliceBufferRecords;
    struct Unit {
        std::string text;
        uint32_t counted[2];
        uint32_t met[2];
    };
    // Per unit, the records each group counted and then met; unit b loses two of group 0's, and d
    // and e are counted by one group only.
    const std::vector<Unit> units = {{"a", {2, 1}, {2, 1}}, {"b", {3, 2}, {1, 2}}, {"c", {large, 1}, {large, 1}},
                                     {"d", {1, 0}, {1, 0}}, {"e", {0, 3}, {0, 3}}};
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        qav::CountTable groups[2] = {qav::CountTable(11), qav::CountTable(11)};
        qav::CHashTable merged(11);
        qav::CWordList list;
        int64_t offset = 0;
        for (const Unit& unit : units) {
            for (int g = 0; g < 2; ++g)
                if (unit.counted[g] > 0) groups[g].Add(unit.text, qav::UNIT_ML, unit.counted[g]);
            qav::AddWord(merged, unit.text, unit.counted[0] + unit.counted[1], qav::UNIT_ML);
            list.words.push_back(ListUnit(unit.text, qav::UNIT_ML, offset, unit.counted[0] + unit.counted[1]));
            // Regions follow one another in list order: a takes 3 records from 0, b 5 from 3
            // widths, c from 8 widths, and so on.
            offset += int64_t{unit.counted[0] + unit.counted[1]} * width;
        }
        qav::ReadyOffsetInfo(merged, list);
        Files parts(2);
        qav::GroupSlices slices(list, merged, 2);
        ASSERT_TRUE(slices.AddGroups({&groups[0], &groups[1]}, threads));
        slices.SetPartFiles(parts.fds());
        // Positions tell the unit, group and occurrence apart.
        std::vector<uint32_t> expected;
        for (size_t u = 0; u < units.size(); ++u) {
            for (uint32_t g = 0; g < 2; ++g) {
                for (uint32_t i = 0; i < units[u].met[g]; ++i) {
                    // For example, unit c's occurrence 7 in group 0 gets position 200007.
                    const uint32_t position = static_cast<uint32_t>(u) * 100000 + g * 10000 + i;
                    ASSERT_EQ(slices.Add(g, Occurrence(units[u].text, qav::UNIT_ML, position)), 1);
                    expected.push_back(position);
                }
            }
            // Within a region, group 0's met records come first, then group 1's, then one zero
            // record for each counted record that was never met.
            for (uint32_t lost = units[u].met[0] + units[u].met[1]; lost < units[u].counted[0] + units[u].counted[1];
                 ++lost)
                expected.push_back(0);
        }
        ASSERT_TRUE(slices.Close(merged, threads));
        const std::string bytes = RegionBytes(slices, parts.paths(), list, static_cast<size_t>(offset));
        EXPECT_EQ(Positions(bytes, 0, expected.size(), width), expected);
        // b met 1 + 2 = 3 records though 5 were counted.
        EXPECT_EQ(merged.GetHashNode("b", qav::UNIT_ML)->count, 3u);
    }
}

TEST(GroupSlices, AStreamedLineReachesTheSlicesOfItsGroupOnly) {
    const int width = qav::OffsetRecordWidth(qav::UNIT_ML);
    qav::CountTable first(11), second(11);
    qav::CHashTable merged(11);
    for (qav::CountTable* table : {&first, &second}) {
        table->Add("u", qav::UNIT_ML, 1);
        table->Add("w", qav::UNIT_ML, 1);
    }
    qav::AddWord(merged, "u", 2, qav::UNIT_ML);
    qav::AddWord(merged, "w", 2, qav::UNIT_ML);
    const int32_t pruned = qav::AddWord(merged, "pruned", 1, qav::UNIT_ML)->id;
    qav::CWordList list;
    // w's region holds 2 records at 0 and u's follows at 2 widths.
    list.words = {ListUnit("w", qav::UNIT_ML, 0, 2), ListUnit("u", qav::UNIT_ML, 2 * width, 2)};
    qav::ReadyOffsetInfo(merged, list);
    Files parts(2);
    qav::GroupSlices slices(list, merged, 2);
    ASSERT_TRUE(slices.AddGroups({&first, &second}, 1));
    slices.SetPartFiles(parts.fds());

    // The second group's table: "u" at place 0, "w" at 1, a unit the list
    // left out at 2; place 3 is past the table. Units without a slice are
    // skipped and the line goes on.
    const std::vector<int32_t> ids = {merged.GetHashNode("u", qav::UNIT_ML)->id,
                                      merged.GetHashNode("w", qav::UNIT_ML)->id, pruned};
    // The first entry gives the place in ids; the entry {1, 4, 1, 7} is "w" and decodes below with
    // index 4, clause 1 and span 7. The entry at place 2 is unlisted and the one at place 3 is
    // past ids; both are skipped.
    const std::vector<qav::StreamedUnit> line = {{0, 2, 0, 3}, {2, 2, 0, 3}, {3, 2, 0, 3}, {1, 4, 1, 7}};
    // Group 1 receives the line, and every stored record takes position 5 from the last argument.
    EXPECT_TRUE(slices.AddLine(1, line, ids, 1, 5));
    // Only the group named in AddLine gets the records.
    EXPECT_EQ(slices.Slice(0, "u", qav::UNIT_ML)->stored, 0u);
    EXPECT_EQ(slices.Slice(1, "u", qav::UNIT_ML)->stored, 1u);
    ASSERT_TRUE(slices.Close(merged, 1));

    // The first group met nothing, so the second's records move to the regions' starts.
    const std::string bytes = RegionBytes(slices, parts.paths(), list, 4 * width);
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const qav::CSortIdxUnit w = qav::DecodeOffsetRecord(at, width);
    EXPECT_EQ(std::make_tuple(w.file_no, w.position, w.index, w.clause, w.span),
              std::make_tuple(uint8_t{1}, 5u, int16_t{4}, uint8_t{1}, uint8_t{7}));
    EXPECT_EQ(Positions(bytes, 2 * width, 1, width), std::vector<uint32_t>{5});
    EXPECT_EQ(merged.GetHashNode("u", qav::UNIT_ML)->count, 1u);
    // The first group met neither unit, so after w's single record the second slot of its region
    // reads as zeros.
    EXPECT_EQ(bytes.substr(width, width), std::string(width, '\0'));
}

TEST(GroupSlices, APartThatCannotBeWrittenFailsClosing) {
    qav::CountTable group(11);
    qav::CHashTable merged(11);
    group.Add("u", qav::UNIT_ML, 2);
    qav::AddWord(merged, "u", 2, qav::UNIT_ML);
    qav::CWordList list;
    list.words = {ListUnit("u", qav::UNIT_ML, 0, 2)};
    qav::ReadyOffsetInfo(merged, list);
    qav::GroupSlices slices(list, merged, 1);
    ASSERT_TRUE(slices.AddGroups({&group}, 1));
    qztest::TempDir dir;
    qztest::WriteFile(dir.file("part"), "");
    // A descriptor opened read-only, so writing the part must fail.
    const int readOnly = open(dir.file("part").c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    slices.SetPartFiles({readOnly});
    // The record stays in the buffer, so Add succeeds and the failed write shows only when Close
    // flushes.
    ASSERT_EQ(slices.Add(0, Occurrence("u", qav::UNIT_ML, 1)), 1);  // held in the buffer

    testing::internal::CaptureStdout();
    EXPECT_FALSE(slices.Close(merged, 1));
    // Close reports the failure on stdout as well as through its result.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("WriteOffset2File Error"), std::string::npos);
    close(readOnly);
}

}  // namespace
