// Arrays that read as zeros until written, small ones and those on huge
// pages: every entry starts at zero, keeps what is written, and moves whole.
#include "qav/index/engine/untouched_array.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "common/platform/huge_pages.h"

namespace {

using Array = qav::UntouchedArray<uint64_t>;

TEST(UntouchedArray, ReadsZerosKeepsWritesAndMovesWhole) {
    const size_t onHuge = Array::kOnHugePagesFrom / sizeof(uint64_t);
    for (const size_t count : {size_t{1}, size_t{1000}, onHuge - 1, onHuge, 5 * onHuge + 3}) {
        Array array(count);
        const bool aligned = reinterpret_cast<uintptr_t>(&array[0]) % qz::kHugePageBytes == 0;
        if (count >= onHuge) {
            EXPECT_TRUE(aligned) << count;
        }
        for (const size_t i : {size_t{0}, count / 2, count - 1}) EXPECT_EQ(array[i], 0u) << count << " at " << i;
        array[0] = 7;
        array[count - 1] += 9;
        Array moved(std::move(array));
        Array assigned(3);
        assigned = std::move(moved);
        EXPECT_EQ(count > 1 ? assigned[0] + assigned[count - 1] : assigned[0], 16u) << count;
        if (count > 2) {
            EXPECT_EQ(assigned[count / 2], 0u) << count;
        }
    }
}

}  // namespace
