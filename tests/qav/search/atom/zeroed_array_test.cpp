// Work arrays come zeroed however they were made: fresh, or from a mapping a
// freed array left to its thread; uncleared arrays may find what the last of
// their size wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>

#include "qav/search/atom/zeroed_array.h"

namespace {

bool AllZero(const uint64_t* values, size_t count) {
    return std::all_of(values, values + count, [](uint64_t value) { return value == 0; });
}

TEST(ZeroedArray, AnArrayMadeWhereAFreedOneWasWrittenIsZeroed) {
    // Mapped and heap sizes, each written at its ends and in the middle, then
    // freed and made again at the same size, twice.
    for (size_t count : {size_t{3} << 20, size_t{1000}}) {
        for (int round = 0; round < 3; ++round) {
            qav::ZeroedArray<uint64_t> array = qav::MakeZeroedArray<uint64_t>(count);
            ASSERT_TRUE(array);
            EXPECT_TRUE(AllZero(array.get(), count)) << count << " round " << round;
            array[0] = array[count / 2] = array[count - 1] = 0x5A5A5A5A5A5A5A5Aull;
        }
    }
}

TEST(ZeroedArray, AThreadKeepsSomeMappingsAndGivesThemBackWhenItEnds) {
    // A thread that frees more mappings than it keeps, then ends; an array
    // made afterwards on this thread is zeroed all the same.
    std::thread([] {
        for (int i = 0; i < 40; ++i) {
            qav::ZeroedArray<uint64_t> array = qav::MakeZeroedArray<uint64_t>((size_t{1} << 17) + i);
            ASSERT_TRUE(array);
            array[i] = 1;
        }
    }).join();
    qav::ZeroedArray<uint64_t> array = qav::MakeZeroedArray<uint64_t>(size_t{1} << 17);
    ASSERT_TRUE(array);
    EXPECT_TRUE(AllZero(array.get(), size_t{1} << 17));
}

TEST(ZeroedArray, AnUnclearedArrayFindsTheWrittenPagesOfTheLastOfItsSizeWhichZeroedOnesNeverGet) {
    // On a thread of its own, whose kept mappings are this test's alone.
    std::thread([] {
        constexpr uint64_t kWritten = 0x5A5A5A5A5A5A5A5Aull;
        const size_t count = size_t{1} << 17;
        qav::ZeroedArray<uint64_t> first = qav::MakeUnclearedArray<uint64_t>(count);
        ASSERT_TRUE(first);
        first[0] = first[count - 1] = kWritten;
        qav::NoteWritten(first, count);
        const uint64_t* written = first.get();
        first.reset();

        qav::ZeroedArray<uint64_t> zeroed = qav::MakeZeroedArray<uint64_t>(count);
        ASSERT_TRUE(zeroed);
        EXPECT_NE(written, zeroed.get());
        EXPECT_TRUE(AllZero(zeroed.get(), count));
        zeroed.reset();

        qav::ZeroedArray<uint64_t> again = qav::MakeUnclearedArray<uint64_t>(count);
        ASSERT_TRUE(again);
        EXPECT_EQ(written, again.get());
        EXPECT_EQ(kWritten, again[0]);
        EXPECT_EQ(kWritten, again[count - 1]);
        again.reset();

        // Written past what the thread keeps written, a mapping is emptied.
        const size_t large = qav::kKeptWrittenBytes / sizeof(uint64_t) + 1;
        qav::ZeroedArray<uint64_t> big = qav::MakeUnclearedArray<uint64_t>(large);
        ASSERT_TRUE(big);
        big[large - 1] = kWritten;
        qav::NoteWritten(big, large);
        big.reset();
        big = qav::MakeUnclearedArray<uint64_t>(large);
        ASSERT_TRUE(big);
        EXPECT_EQ(0u, big[large - 1]);
    }).join();
}

}  // namespace
