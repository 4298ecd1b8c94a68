/*
 * Tests how the engine loads offset records from the per-file offset files, once through memory
 * mappings and once with the mappings closed so the bytes must be read. The fixture writes three
 * 8-byte records for positions 100 to 102 to file 0. After a 5-byte prefix it writes two 9-byte
 * records for positions 200 and 201 to file 1, then has the engine open both. LoadOffset takes a
 * byte offset, a record count, a unit kind and a file number. The tests check the decoded fields,
 * whether the result is a view or a copy, that failures clear the output, and the engine's running
 * total of loaded records.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qav/index/engine/qav_engine.h"
#include "qav/index/format/offset_record_fields.h"
#include "qav/index/format/unit_type.h"
#include "search_fixture.h"

using searchtest::Record;

namespace {

// n records of the given width whose sentence positions are first, first + 1, ...
std::string Records(uint32_t first, int n, int width) {
    std::string bytes;
    for (int i = 0; i < n; ++i) {
        // Record i carries position first + i, POS -i, file number 3, clause i and a last field of
        // 10 + i that GetDist reads back; for example, the second record of Records(200, 2, 9) has
        // dist 11.
        const auto r = Record(first + i, static_cast<int16_t>(-i), 3, static_cast<uint8_t>(i), width,
                              static_cast<uint8_t>(10 + i));
        bytes.append(r.begin(), r.end());
    }
    return bytes;
}

// Replaces a file by a new one (a new inode), as a rebuilt index does.
void ReplaceFile(const qztest::TempDir& dir, const std::string& name, const std::string& bytes) {
    qztest::WriteFile(dir.file(name + ".new"), bytes);
    // Renaming over the old name leaves the engine's already opened handle on the old file, so
    // loads keep returning the old contents until the files are opened again.
    ASSERT_EQ(std::rename(dir.file(name + ".new").c_str(), dir.file(name).c_str()), 0);
}

// Loads as views of the mapped offset files (true) or read from them, as
// when the files could not be mapped (false).
class LoadOffsetTest : public ::testing::TestWithParam<bool> {
protected:
    qztest::TempDir dir;
    qav::CQAVEngine engine;
    qav::LoadedRecords records;

    void SetUp() override {
        qztest::WriteFile(dir.file("Offset_0.dat"), Records(100, 3, 8));
        // The 5-byte prefix puts file 1's first record at byte offset 5, which is why loads from
        // it start at 5.
        qztest::WriteFile(dir.file("Offset_1.dat"), "12345" + Records(200, 2, 9));
        engine.m_config.m_FileInfo.Offset = dir.file("Offset");
        OpenOffsetFiles();
    }

    void OpenOffsetFiles() {
        ASSERT_TRUE(engine.OffsetFileHandleInit());
        for (qz::MappedFile& mapped : engine.m_offsetMaps) {
            ASSERT_NE(mapped.data(), nullptr);
            // With the parameter false the mapping is closed after the check, so LoadOffset has to
            // fall back to reading the file.
            if (!GetParam()) mapped.Close();
        }
    }

    // The records are a view when the file is mapped, else a copy.
    void ExpectViewOrCopy() {
        EXPECT_EQ(records.view != nullptr, GetParam());
        EXPECT_EQ(records.copy != nullptr, !GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(MappedOrRead, LoadOffsetTest, ::testing::Bool());

TEST_P(LoadOffsetTest, ReadsRecordsOfTheKindsWidthAndCountsThem) {
    // Offset 8 skips the first 8-byte record, so the two records loaded hold positions 101 and
    // 102, the second one 8 bytes in.
    ASSERT_TRUE(engine.LoadOffset(8, 2, records, qav::UNIT_POS_R, 0));
    ExpectViewOrCopy();
    EXPECT_EQ(qav::GetOffset(records.data()), 101u);
    EXPECT_EQ(qav::GetPOS(records.data()), -1);
    EXPECT_EQ(qav::GetFileNo(records.data()), 3);
    EXPECT_EQ(qav::GetClauseNo(records.data()), 1);
    EXPECT_EQ(qav::GetOffset(records.data() + 8), 102u);
    // m_loadedRecords adds up the record counts of successful loads: 2 here and 4 after the next
    // load.
    EXPECT_EQ(engine.m_loadedRecords.load(), 2);

    ASSERT_TRUE(engine.LoadOffset(5, 2, records, qav::UNIT_HZ_R, 1));  // complex kinds read 9-byte records
    ExpectViewOrCopy();
    EXPECT_EQ(qav::GetOffset(records.data() + 9), 201u);
    EXPECT_EQ(qav::GetDist(records.data() + 9), 11);
    EXPECT_EQ(engine.m_loadedRecords.load(), 4);
}

TEST_P(LoadOffsetTest, AfterTheFirstQueryRecordsAreCopies) {
    // Once queries have started, the records come back as a copy even when the file is mapped.
    engine.m_queriesStarted = 2;
    ASSERT_TRUE(engine.LoadOffset(8, 2, records, qav::UNIT_POS_R, 0));
    EXPECT_EQ(records.view, nullptr);
    ASSERT_NE(records.copy, nullptr);
    EXPECT_EQ(qav::GetOffset(records.data() + 8), 102u);
    EXPECT_EQ(engine.m_loadedRecords.load(), 2);
}

TEST_P(LoadOffsetTest, FailedLoadsLeaveNoRecordsAndDoNotCount) {
    const struct Case {
        const char* what;
        int64_t offset;
        int64_t count;
        int fileNo;
    } cases[] = {
        {"short read", 16, 2, 0},
        {"past the end", 24, 1, 0},
        {"starting past the end", 32, 1, 0},
        {"no such offset file", 0, 1, 2},
        {"negative offset", -8, 1, 0},
    };
    // Both a copy and a view are set before each call, so a null data() shows that the failed load
    // cleared them.
    const unsigned char earlier[1] = {};
    for (const Case& c : cases) {
        records.copy.reset(new unsigned char[1]);
        records.view = earlier;
        // File 0 holds 24 bytes, so 16 + 2×8 and 24 + 8 run past its end, and file number 2 has no
        // offset file.
        EXPECT_FALSE(engine.LoadOffset(c.offset, c.count, records, qav::UNIT_POS_L, c.fileNo)) << c.what;
        EXPECT_EQ(records.data(), nullptr) << c.what;
    }
    EXPECT_EQ(engine.m_loadedRecords.load(), 0);
}

TEST_P(LoadOffsetTest, RecordsComeFromTheOffsetFilesTheEngineOpened) {
    // The first read of a thread opens every offset file.
    ASSERT_TRUE(engine.LoadOffset(0, 1, records, qav::UNIT_POS_L, 0));
    ReplaceFile(dir, "Offset_1.dat", "12345" + Records(900, 2, 9));
    // Still 200, because the load reads the file the engine opened, not the renamed replacement.
    ASSERT_TRUE(engine.LoadOffset(5, 1, records, qav::UNIT_ML, 1));
    EXPECT_EQ(qav::GetOffset(records.data()), 200u);

    // Restarted on the rebuilt files, the same thread reads the new ones.
    records = qav::LoadedRecords();
    OpenOffsetFiles();
    ASSERT_TRUE(engine.LoadOffset(5, 1, records, qav::UNIT_ML, 1));
    EXPECT_EQ(qav::GetOffset(records.data()), 900u);
}

TEST_P(LoadOffsetTest, RecordsOfAFileCutShortSinceItOpenedAreMissing) {
    // Cutting the file to 12 bytes keeps the first record whole and splits the second, so offset 8
    // fails while offset 0 still loads.
    std::filesystem::resize_file(dir.file("Offset_0.dat"), 12);
    EXPECT_FALSE(engine.LoadOffset(8, 1, records, qav::UNIT_POS_L, 0));
    EXPECT_EQ(records.data(), nullptr);
    ASSERT_TRUE(engine.LoadOffset(0, 1, records, qav::UNIT_POS_L, 0));
    EXPECT_EQ(qav::GetOffset(records.data()), 100u);
    EXPECT_EQ(engine.m_loadedRecords.load(), 1);
}

TEST_P(LoadOffsetTest, ConcurrentLoadsReadTheirOwnRegions) {
    constexpr int kRecords = 4000;
    ReplaceFile(dir, "Offset_0.dat", Records(0, kRecords, 8));
    OpenOffsetFiles();

    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([this, &wrong, t] {
            for (int i = 0; i < 200; ++i) {
                // first stays below kRecords - 10 so that all ten records exist; the tenth starts
                // 9 × 8 = 72 bytes in.
                const int first = (t * 997 + i * 131) % (kRecords - 10);
                qav::LoadedRecords mine;
                if (!engine.LoadOffset(static_cast<int64_t>(first) * 8, 10, mine, qav::UNIT_POS_L, 0) ||
                    qav::GetOffset(mine.data()) != static_cast<uint32_t>(first) ||
                    qav::GetOffset(mine.data() + 72) != static_cast<uint32_t>(first + 9))
                    ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
    // Each thread's 200 loads of 10 records all count: 8 × 200 × 10 = 16,000.
    EXPECT_EQ(engine.m_loadedRecords.load(), 8 * 200 * 10);
}

}  // namespace
