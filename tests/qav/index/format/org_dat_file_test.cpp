/*
 * Writes document tables to Org.dat, checks the exact bytes, reads them back through
 * MappedOrgTable, and checks that damaged, missing and 4 GB files are refused. The layout the
 * expected bytes spell out is a four-byte count, then one eight-byte end per document, then each
 * name as a four-byte length and its bytes. Helpers from index_file_checks build the bytes and run
 * the refusals.
 */
#include "qav/index/format/org_dat_file.h"

#include <gtest/gtest.h>

#include "qav/index/format/mapped_org_table.h"

#include <limits>

#include "index_file_checks.h"
#include "support/test_support.h"

namespace {

using index_checks::I64;
using index_checks::U32;

TEST(OrgDatFile, DocumentWithoutNameStoresLengthZero) {
    qztest::TempDir dir;
    const qav::OrgTable table{{512, std::numeric_limits<int64_t>::max()}, {"", "Doc_1"}};
    ASSERT_TRUE(qav::WriteOrgDatFile(dir.file("Org.dat"), table));
    EXPECT_EQ(qztest::ReadFile(dir.file("Org.dat")),
              U32(2) + I64(512) + std::string(7, '\xFF') + "\x7F" + U32(0) + U32(5) + "Doc_1");

    qav::MappedOrgTable loaded;
    ASSERT_TRUE(loaded.Open(dir.file("Org.dat")));
    ASSERT_EQ(2u, loaded.size());
    for (uint32_t i = 0; i < loaded.size(); ++i) {
        EXPECT_EQ(table.ends[i], loaded.End(i));
        EXPECT_EQ(table.names[i], loaded.Name(i));
    }
}

TEST(OrgDatFile, SingleDocumentBytes) {
    qztest::TempDir dir;
    ASSERT_TRUE(qav::WriteOrgDatFile(dir.file("Org.dat"), qav::OrgTable{{-1}, {"Doc_0"}}));
    EXPECT_EQ(qztest::ReadFile(dir.file("Org.dat")), U32(1) + std::string(8, '\xFF') + U32(5) + "Doc_0");
    // Two ends with only one name cannot be written: ends and names must have equal counts.
    EXPECT_FALSE(qav::WriteOrgDatFile(dir.file("bad.dat"), qav::OrgTable{{1, 2}, {"a"}}));
}

TEST(OrgDatFile, DamagedFilesAreRefused) {
    qztest::TempDir dir;
    ASSERT_TRUE(qav::WriteOrgDatFile(dir.file("Org.dat"), qav::OrgTable{{100, 200, -1}, {"A", "", qztest::Gbk("文档")}}));
    const std::string good = qztest::ReadFile(dir.file("Org.dat"));
    auto load = [](const std::string& path) { return qav::MappedOrgTable().Open(path); };
    index_checks::ExpectEveryTruncationRefused(good, "Error open %s !\n", load, index_checks::Reason::kSizeLine);

    const std::string path = dir.file("patched");
    bool loaded = true;
    // A count of 0xFFFFFFFF at byte 0 asks for far more entries than the file holds.
    index_checks::LoadFails(path, index_checks::Patched(good, 0, U32(0xFFFFFFFF)), load, &loaded);
    EXPECT_FALSE(loaded);
    // Byte 28 is 4 for the count plus 3 × 8 for the ends, so the first name's length becomes
    // 0x7FFFFFFF, past the file's end.
    index_checks::LoadFails(path, index_checks::Patched(good, 4 + 24, U32(0x7FFFFFFF)), load, &loaded);
    EXPECT_FALSE(loaded);

    // A missing table is not an error of the index: nothing is printed.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(qav::MappedOrgTable().Open(dir.file("missing")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // A loaded table notes where names lie in four bytes.
    index_checks::ExpectFourGigabytesRefused(good, "Error open %s !\n", load);
}

}  // namespace
