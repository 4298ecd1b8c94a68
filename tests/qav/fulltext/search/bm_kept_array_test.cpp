// The arrays of a ranked page of every document: large ones on huge page
// boundaries, and a freed one found again, as it was written, by the next
// array of its thread that fits the same huge pages.
#include "qav/fulltext/search/bm_kept_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace {

bool OnHugePageBoundary(const void* data) {
    return reinterpret_cast<uintptr_t>(data) % qz::kHugePageBytes == 0;
}

TEST(BMKeptArray, ALargeArrayIsKeptForTheNextThatFitsItsHugePages) {
    // On a thread of its own, whose kept mappings are this test's alone.
    std::thread([] {
        constexpr uint64_t kWritten = 0x5A5A5A5A5A5A5A5Aull;
        const size_t large = qav::kBMKeptArrayFromBytes / sizeof(uint64_t);
        const void* first = nullptr;
        {
            qav::BMKeptArray<uint64_t> array(large, kWritten);
            first = array.data();
            EXPECT_TRUE(OnHugePageBoundary(first));
        }
        {
            // Larger, within the same 2 MB: the same pages, as written.
            qav::BMKeptArray<uint64_t> again;
            again.reserve(qz::kHugePageBytes / sizeof(uint64_t));
            EXPECT_EQ(again.data(), first);
            EXPECT_EQ(again.data()[large - 1], kWritten);
            // Grown past them, it moves whole to new ones.
            again.assign(qz::kHugePageBytes / sizeof(uint64_t), 1);
            again.push_back(2);
            EXPECT_TRUE(OnHugePageBoundary(again.data()));
            EXPECT_EQ(again.front(), 1u);
            EXPECT_EQ(again.back(), 2u);
        }
        // A small array is an ordinary one.
        qav::BMKeptArray<uint64_t> small(large - 1, kWritten);
        EXPECT_NE(small.data(), first);
        EXPECT_EQ(small.back(), kWritten);
    }).join();
}

}  // namespace
