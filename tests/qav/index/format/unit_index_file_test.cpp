/*
 * Tests the unit index files. WriteUnitIndexFile writes a binary file and a tab-separated text
 * view, named after its second path with "_txt" added; ReadUnitIndexFile restores units and
 * complex units from the binary file alone. UnitIndexWriter checks on Close that what was added
 * matches the counts it was given. Damaged or truncated binary files are refused, and each refusal
 * prints the "Error open %s !" line.
 */
#include "qav/index/format/unit_index_file.h"

#include <gtest/gtest.h>

#include "index_file_checks.h"
#include "support/test_support.h"

namespace {

using index_checks::I32;
using index_checks::I64;
using index_checks::U32;

// Four units and three complex units. One unit has an offset of 2^32, which needs more than 32
// bits, and a file_no of 254. One complex unit has no children, so the round trip also covers wide
// offsets and an empty child list.
qav::UnitIndex SampleIndex() {
    qav::UnitIndex index;
    index.units = {
        {qztest::Gbk("|v_上"), 0, 3, 4, 0},
        {qztest::Gbk("我_v|"), 24, 1, 3, 0},
        {qztest::Gbk("$NP_海"), 0, 2, 5, 1},
        {qztest::Gbk("|v_上_0"), 4294967296LL, 2, 4, 254},
    };
    index.complex_units = {
        {"|v", {qztest::Gbk("|v_上_0")}},
        {"v|", {qztest::Gbk("我_v|")}},
        {"$NP", {}},
    };
    return index;
}

TEST(UnitIndexFile, BytesOfOneEntry) {
    qztest::TempDir dir;
    qav::UnitIndex index;
    index.units = {{"ab", -2, 7, 5, 3}};
    ASSERT_TRUE(qav::WriteUnitIndexFile(dir.file("Unit.dat"), dir.file("Unit.dat"), index));
    // Byte layout traced: unit count 1, name length 2, "ab", an 8-byte offset of -2, the 4-byte 7
    // and 5, a single byte holding 3, then a complex count of 0, for 31 bytes in all.
    EXPECT_EQ(qztest::ReadFile(dir.file("Unit.dat")),
              U32(1) + U32(2) + "ab" + I64(-2) + I32(7) + I32(5) + "\x03" + U32(0));
    // The text view keeps only the name and the third value of the entry.
    EXPECT_EQ(qztest::ReadFile(dir.file("Unit.dat_txt")), "ab\t7\n");
}

TEST(UnitIndexFile, RoundTrip) {
    qztest::TempDir dir;
    const qav::UnitIndex index = SampleIndex();
    ASSERT_TRUE(qav::WriteUnitIndexFile(dir.file("Unit.dat"), dir.file("Info_Unit"), index));
    // The view is written in GBK and converted to UTF-8 before the compare; it has one line per
    // unit, in file order.
    EXPECT_EQ(qztest::Utf8(qztest::ReadFile(dir.file("Info_Unit_txt"))),
              "|v_上\t3\n我_v|\t1\n$NP_海\t2\n|v_上_0\t2\n");

    qav::UnitIndex loaded;
    ASSERT_TRUE(qav::ReadUnitIndexFile(dir.file("Unit.dat"), &loaded));
    ASSERT_EQ(loaded.units.size(), index.units.size());
    for (size_t i = 0; i < index.units.size(); ++i) {
        EXPECT_EQ(loaded.units[i].name, index.units[i].name);
        EXPECT_EQ(loaded.units[i].offset, index.units[i].offset);
        EXPECT_EQ(loaded.units[i].count, index.units[i].count);
        EXPECT_EQ(loaded.units[i].type, index.units[i].type);
        EXPECT_EQ(loaded.units[i].file_no, index.units[i].file_no);
    }
    ASSERT_EQ(loaded.complex_units.size(), index.complex_units.size());
    for (size_t i = 0; i < index.complex_units.size(); ++i) {
        EXPECT_EQ(loaded.complex_units[i].key, index.complex_units[i].key);
        EXPECT_EQ(loaded.complex_units[i].children, index.complex_units[i].children);
    }
}

// Each of these Close calls fails. "fewer" was told 2 units but got 1. "longName" was told 1 unit,
// but its 2,048-byte name is as long as the one the reader refuses below.
TEST(UnitIndexFile, WriterKeepsItsCounts) {
    qztest::TempDir dir;
    qav::UnitIndexWriter fewer;
    ASSERT_TRUE(fewer.Create(dir.file("a.dat"), dir.file("a"), 2));
    fewer.AddUnit({"x", 0, 1, 3, 0});
    fewer.BeginComplex(0);
    EXPECT_FALSE(fewer.Close());

    qav::UnitIndexWriter longName;
    ASSERT_TRUE(longName.Create(dir.file("b.dat"), dir.file("b"), 1));
    longName.AddUnit({std::string(2048, 'n'), 0, 1, 3, 0});
    longName.BeginComplex(0);
    EXPECT_FALSE(longName.Close());

    qav::UnitIndexWriter noDir;
    // Create fails when the directory is missing, and Close on a writer that never opened fails as
    // well.
    EXPECT_FALSE(noDir.Create(dir.file("no/such/c.dat"), dir.file("c"), 0));
    EXPECT_FALSE(noDir.Close());
}

TEST(UnitIndexFile, DamagedFilesAreRefused) {
    qztest::TempDir dir;
    ASSERT_TRUE(qav::WriteUnitIndexFile(dir.file("Unit.dat"), dir.file("Unit"), SampleIndex()));
    const std::string good = qztest::ReadFile(dir.file("Unit.dat"));
    auto load = [](const std::string& path) {
        qav::UnitIndex index;
        return qav::ReadUnitIndexFile(path, &index);
    };
    index_checks::ExpectEveryTruncationRefused(good, "Error open %s !\n", load, index_checks::Reason::kSizeLine);

    // The first entry's name "|v_上" has 5 bytes; the complex section starts
    // after the four units.
    size_t complexAt = 4;
    // Each unit takes a 4-byte name length, the name, 8 + 4 + 4 bytes and 1 byte, which is the
    // name plus 21. The names are 5, 5, 6 and 7 bytes, so complexAt = 4 + 23 + 84 = 111.
    for (const qav::UnitIndexEntry& unit : SampleIndex().units) complexAt += unit.name.size() + 21;
    // The complex section starts with count 3, then the first key's length 2, "|v", and its child
    // count 1.
    ASSERT_EQ(good.substr(complexAt, 4 + 4 + 2 + 4), U32(3) + U32(2) + "|v" + U32(1));
    // Each patch overwrites four bytes at its offset. Offset 0 is the unit count, 4 is the first
    // name length, and complexAt + 10 is the first complex unit's child count.
    const std::vector<index_checks::FilePatch> cases = {
        {"huge unit count", 0, U32(0xFFFFFFFF)},
        {"name length 2,048", 4, U32(2048)},
        {"huge complex count", complexAt, U32(0x7FFFFFFF)},
        {"huge child count", complexAt + 4 + 4 + 2, U32(0x40000000)},
    };
    index_checks::ExpectPatchesRefused(good, cases, "Error open %s !\n", load, index_checks::Reason::kSizeLine);
}

}  // namespace
