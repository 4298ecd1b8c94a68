#include "common/platform/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

}  // namespace
