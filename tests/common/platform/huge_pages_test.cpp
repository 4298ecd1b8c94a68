#include "common/platform/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/platform/mapped_file.h"
#include "support/test_support.h"

namespace {

TEST(HugePageAllocator, ArraysKeepTheirValuesAcrossTheHugePageThreshold) {
    // Grows from plain memory through several mappings and back down.
    std::vector<uint64_t, qz::HugePageAllocator<uint64_t>> values;
    const uint64_t count = 3 * qz::kHugePageBytes / sizeof(uint64_t) + 5;
    for (uint64_t i = 0; i < count; ++i) values.push_back(i * 7);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values.data()) % qz::kHugePageBytes, 0u);
    for (uint64_t i = 0; i < count; ++i) ASSERT_EQ(values[i], i * 7) << i;
    values.resize(10);
    values.shrink_to_fit();
    EXPECT_EQ(values.back(), 63u);
}

TEST(HugePageAllocator, ArraysWrittenWholeTakeAHugePageFromTheirThreshold) {
    const size_t threshold = qz::kWrittenWholeHugeFromBytes / sizeof(uint32_t);
    for (const size_t count : {size_t{1}, threshold - 1, threshold, 3 * threshold + 1}) {
        qz::WrittenWholeArray<uint32_t> values(count, 9);
        const bool onHugePage = reinterpret_cast<uintptr_t>(values.data()) % qz::kHugePageBytes == 0;
        // A smaller one may happen to start on a huge page boundary too.
        if (count >= threshold) {
            EXPECT_TRUE(onHugePage) << count;
        }
        values.back() = 4;
        EXPECT_EQ(values.front() + values.back(), count == 1 ? 8u : 13u) << count;
        qz::WrittenWholeArray<uint32_t>().swap(values);
        EXPECT_TRUE(values.empty());
    }
}

TEST(HugePages, MappingsAreAlignedWholeAndWritable) {
    for (size_t bytes : {size_t{1}, qz::kHugePageBytes, qz::kHugePageBytes + 1}) {
        auto* memory = static_cast<unsigned char*>(qz::MapHugePages(bytes));
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % qz::kHugePageBytes, 0u);
        const size_t rounded = qz::HugePageRounded(bytes);
        EXPECT_EQ(rounded % qz::kHugePageBytes, 0u);
        EXPECT_GE(rounded, bytes);
        memory[0] = 1;
        memory[rounded - 1] = 2;
        EXPECT_EQ(memory[0] + memory[rounded - 1], 3);
        qz::UnmapHugePages(memory, bytes);
    }
}

TEST(HugePages, FileBytesMappedByHugePagesInSmapsAddsUpTheMappingsStartingInEachRange) {
    // Whole lines are read: a path may be longer than any fixed buffer, and
    // a path may look like a mapping's first line.
    const std::string smaps =
        "200000-400000 r--s 00000000 08:01 11 /data/Data0.dat\n"
        "Size:               2048 kB\n"
        "AnonHugePages:         0 kB\n"
        "FilePmdMapped:      2048 kB\n"
        "VmFlags: rd sh mr mw me ms hg\n"
        "400000-401000 r--s 00200000 08:01 11 /data/" + std::string(300, 'x') + "\n"
        "FilePmdMapped:         0 kB\n"
        "600000-a00000 r--s 00000000 08:01 12 /data/a00000-b00000 Data1.dat\n"
        "FilePmdMapped:      4096 kB\n"
        "c00000-e00000 r--s 00000000 08:01 13 /data/Data2.dat\n"
        "FilePmdMapped:         4 kB\n"
        "e00000-e01000 r--p 00000000 08:01 14 /usr/lib/libc.so\n"
        "FilePmdMapped:      2048 kB\n";
    qztest::TempDir dir;
    const std::string path = dir.file("smaps");
    qztest::WriteFile(path, smaps);
    const auto at = [](uintptr_t address) { return reinterpret_cast<const void*>(address); };
    const std::vector<qz::MemoryRange> ranges = {
        {at(0x200000), 0x201000}, {at(0x600000), 0x400000}, {at(0xc00000), 0x200000}, {at(0x1000000), 0x1000}};
    const std::vector<int64_t> expected = {2048 * 1024, 4096 * 1024, 4 * 1024, 0};
    EXPECT_EQ(qz::FileBytesMappedByHugePagesInSmaps(ranges, path.c_str()), expected);

    // Where the system does not say, or smaps cannot be read, nothing is known.
    qztest::WriteFile(path, "200000-400000 r--s 00000000 08:01 11 /data/Data0.dat\nSize: 2048 kB\n");
    EXPECT_EQ(qz::FileBytesMappedByHugePagesInSmaps(ranges, path.c_str()), std::vector<int64_t>(4, -1));
    EXPECT_EQ(qz::FileBytesMappedByHugePagesInSmaps(ranges, dir.file("none").c_str()), std::vector<int64_t>(4, -1));
}

TEST(HugePages, FileBytesMappedByHugePagesSaysWhatSmapsSays) {
    // A file of two huge pages and a bit, mapped and read whole: whether the
    // system maps it by huge pages depends on its file system, but the page
    // scan and smaps tell the same.
    qztest::TempDir dir;
    const std::string path = dir.file("words");
    qztest::WriteFile(path, std::string(2 * qz::kHugePageBytes + 4096, 'w'));
    qz::MappedFile mapping;
    ASSERT_TRUE(mapping.Open(path, true));
    qz::TouchWholeHugePages(mapping.data(), mapping.size());
    const std::vector<qz::MemoryRange> ranges = {{mapping.data(), mapping.size()}};
    const std::vector<int64_t> inSmaps = qz::FileBytesMappedByHugePagesInSmaps(ranges);
    const std::vector<int64_t> bytes = qz::FileBytesMappedByHugePages(ranges);
    ASSERT_EQ(bytes.size(), 1u);
    if (inSmaps[0] >= 0) {
        EXPECT_EQ(bytes, inSmaps);
    }
    EXPECT_TRUE(bytes[0] == -1 || bytes[0] == 0 || bytes[0] == int64_t{2 * qz::kHugePageBytes}) << bytes[0];
}

TEST(HugePages, FileBytesMappedByHugePagesCountsNoFileInAnonymousMemory) {
    // A range of anonymous memory maps no file: 0 where the system counts.
    void* memory = qz::MapHugePages(qz::kHugePageBytes);
    ASSERT_NE(memory, nullptr);
    static_cast<unsigned char*>(memory)[0] = 1;
    const std::vector<int64_t> bytes = qz::FileBytesMappedByHugePages({{memory, qz::kHugePageBytes}});
    ASSERT_EQ(bytes.size(), 1u);
    EXPECT_LE(bytes[0], 0);
    qz::UnmapHugePages(memory, qz::kHugePageBytes);
}

}  // namespace
