/*
 * Checks zq_quicksort and zq_quicksort_ex against std::sort on ints and on hand-laid 9-byte
 * records, then checks the split form of the sort. ZqPartitionEx hands parts off through a
 * callback, and ZqFinishEx or ZqFinishSegmentEx then finishes the array; the bytes must equal one
 * zq_quicksort_ex call, ties included. A last test runs the two partition steps in sort_steps on
 * copies of one array after the same median-of-three setup, and compares the bytes and split
 * points. Comparators read keys with memcpy, so elements at any stride and alignment can be
 * compared.
 */
#include "common/platform/zq_sort.h"
#include "common/platform/zq_sort_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

int CompareInt(const void* a, const void* b) {
    int x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    // (x > y) - (x < y) yields -1, 0 or 1 without subtracting, which would overflow for the ±2^30
    // values of the large random case: 2^30 - (-2^30) is 2^31.
    return (x > y) - (x < y);
}

// Taking v by value leaves the caller's input unsorted, so the same input can also go to
// SortedByStd.
std::vector<int> SortedByQuicksort(std::vector<int> v) {
    zq_quicksort(v.data(), v.size(), sizeof(int), CompareInt);
    return v;
}

std::vector<int> SortedByStd(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<int> Random(size_t n, int range, unsigned seed) {
    std::mt19937 rng(seed);
    // Values are in [-range, range] inclusive, so range 3 gives only seven distinct keys; the
    // fixed seed makes each case reproducible.
    std::uniform_int_distribution<int> dist(-range, range);
    std::vector<int> v(n);
    for (int& x : v) x = dist(rng);
    return v;
}

TEST(ZqQuicksort, AgreesWithStdSort) {
    std::vector<int> ascending(1000), descending(1000);
    for (int i = 0; i < 1000; ++i) {
        ascending[i] = i;
        descending[i] = 1000 - i;
    }
    // Covers empty and single inputs, every small size up to 6, sorted, reversed, all-equal and
    // duplicate-heavy inputs.
    const std::vector<std::vector<int>> cases = {
        {},
        {7},
        {2, 1},
        {3, 1, 2},
        {4, 3, 2, 1},
        {5, 1, 4, 2, 3},
        {6, 6, 1, 6, 1, 6},
        ascending,
        descending,
        std::vector<int>(1000, 42),
        Random(1000, 3, 1),          // many equal keys
        Random(100000, 1 << 30, 2),  // large random input
    };
    for (const auto& input : cases) {
        EXPECT_EQ(SortedByQuicksort(input), SortedByStd(input)) << "n=" << input.size();
    }
}

// Records of an odd size with a key and a payload: every record survives and
// the keys come out in order.
struct Record {
    uint32_t key;
    // Four key bytes and five payload bytes give the 9-byte record laid out by hand below; kSize
    // is used rather than sizeof, which padding may make larger.
    char payload[5];
};

int CompareRecordKey(const void* a, const void* b) {
    uint32_t x, y;
    // At a 9-byte stride most keys sit at addresses not aligned for uint32_t, hence memcpy rather
    // than a cast.
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return (x > y) - (x < y);
}

TEST(ZqQuicksort, OddSizedRecordsKeepTheirBytes) {
    constexpr size_t kSize = 9;
    constexpr size_t kCount = 5000;
    std::mt19937 rng(3);
    std::vector<unsigned char> bytes(kSize * kCount);
    for (size_t i = 0; i < kCount; ++i) {
        // Keys 0..99 across 5000 records force many ties; the random payload bytes tell tied
        // records apart.
        uint32_t key = rng() % 100;
        std::memcpy(&bytes[i * kSize], &key, sizeof key);
        for (size_t b = 4; b < kSize; ++b) bytes[i * kSize + b] = static_cast<unsigned char>(rng());
    }
    auto as_records = [&](const std::vector<unsigned char>& data) {
        std::vector<std::vector<unsigned char>> out;
        for (size_t i = 0; i < kCount; ++i) out.emplace_back(data.begin() + i * kSize, data.begin() + (i + 1) * kSize);
        return out;
    };
    auto before = as_records(bytes);

    zq_quicksort(bytes.data(), kCount, kSize, CompareRecordKey);

    auto after = as_records(bytes);
    for (size_t i = 1; i < kCount; ++i) ASSERT_LE(CompareRecordKey(after[i - 1].data(), after[i].data()), 0) << i;
    // Sorting both record lists lexicographically and comparing them proves no record was lost,
    // duplicated or torn across the 9 bytes.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
}

int CompareWithDirection(const void* a, const void* b, void* context) {
    // The context carries the sign: -1 turns every comparison around, giving descending order.
    int direction = *static_cast<int*>(context);
    return direction * CompareInt(a, b);
}

TEST(ZqQuicksortEx, HandsTheContextToEveryComparison) {
    std::vector<int> v = Random(10000, 500, 4);
    int descending = -1;
    zq_quicksort_ex(v.data(), v.size(), sizeof(int), CompareWithDirection, &descending);
    std::vector<int> expected = SortedByStd(v);
    // Reversing the ascending result is the descending one, since equal ints are
    // indistinguishable.
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(v, expected);
}


// Sorting in parts gives the bytes zq_quicksort_ex gives, ties included, in
// whatever order the parts are partitioned.
TEST(ZqQuicksort, PartsGiveTheSameOrderAsOneSort) {
    struct Element {
        int key;
        int payload;  // tells equal keys apart in the result
    };
    auto byKey = [](const void* a, const void* b, void*) {
        int x, y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        return (x > y) - (x < y);
    };
    for (size_t n : {size_t{0}, size_t{5}, size_t{6}, size_t{100}, size_t{5000}}) {
        for (int range : {3, 1000}) {
            std::vector<Element> input(n);
            std::mt19937 rng(static_cast<unsigned>(n + range));
            // The payload is the original index, so the memcmp below also checks where equal keys
            // end up.
            for (size_t i = 0; i < n; ++i) input[i] = {static_cast<int>(rng() % range), static_cast<int>(i)};
            std::vector<Element> whole = input;
            zq_quicksort_ex(whole.data(), n, sizeof(Element), byKey, nullptr);
            for (size_t minHandOff : {size_t{6}, size_t{64}}) {
                for (bool lastFirst : {false, true}) {
                    // The final pass over the whole array, or over segments
                    // cut where handed-off parts start or end (every such
                    // place, or every other one), the last segment first.
                    for (size_t cutEvery : {size_t{0}, size_t{1}, size_t{2}}) {
                        std::vector<Element> parted = input;
                        // waiting holds parts still to partition; cuts starts with 0 and n and
                        // gets both ends of every handed-off part.
                        std::vector<std::pair<void*, size_t>> waiting{{parted.data(), n}};
                        std::vector<size_t> cuts{0, n};
                        while (!waiting.empty()) {
                            // Taking the newest or the oldest part checks the result does not
                            // depend on partitioning order.
                            const auto part = lastFirst ? waiting.back() : waiting.front();
                            waiting.erase(lastFirst ? waiting.end() - 1 : waiting.begin());
                            qz::ZqPartitionEx(part.first, part.second, sizeof(Element), byKey, nullptr, minHandOff,
                                              [&](void* p, size_t count) {
                                                  waiting.push_back({p, count});
                                                  // Pointer difference gives the part's first index
                                                  // within parted.
                                                  const size_t first = static_cast<Element*>(p) - parted.data();
                                                  cuts.push_back(first);
                                                  cuts.push_back(first + count);
                                              });
                        }
                        if (cutEvery == 0) {
                            qz::ZqFinishEx(parted.data(), n, sizeof(Element), byKey, nullptr);
                        } else {
                            std::sort(cuts.begin(), cuts.end());
                            // Sorting and removing duplicates leaves each boundary once, e.g. {0,
                            // n, 0, 40, 40, n} becomes {0, 40, n}.
                            cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
                            std::vector<size_t> bounds;
                            for (size_t c = 0; c < cuts.size(); ++c)
                                if (c % cutEvery == 0 || c + 1 == cuts.size()) bounds.push_back(cuts[c]);
                            // b runs from bounds.size() - 2 down to 0, finishing segments last
                            // first; the final argument is true only for the segment starting at
                            // 0. For n 0, bounds is {0} and the loop does not run.
                            for (size_t b = bounds.size() - 1; b-- > 0;)
                                qz::ZqFinishSegmentEx(parted.data() + bounds[b], bounds[b + 1] - bounds[b],
                                                      sizeof(Element), byKey, nullptr, bounds[b] == 0);
                        }
                        // memcmp is skipped for n 0 because data() of an empty vector may be null.
                        EXPECT_EQ(0, n ? std::memcmp(whole.data(), parted.data(), n * sizeof(Element)) : 0)
                            << n << " elements, keys below " << range << ", hand-off from " << minHandOff
                            << (lastFirst ? ", last part first" : ", first part first") << ", cut every "
                            << cutEvery;
                    }
                }
            }
        }
    }
}

// Partitioning in blocks makes the swaps the two scans make, ties included,
// and splits the part at the same place: patterns that stop the scans at
// every element, at none, or in long runs, and parts that end inside a block.
TEST(ZqQuicksort, BlocksPartitionAsTheScansDo) {
    struct Element {
        int key;
        int payload;
    };
    // The partition steps take a boolean less-than on raw element pointers rather than a three-way
    // compare.
    auto less = [](const char* a, const char* b) {
        int x, y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        return x < y;
    };
    const std::vector<std::pair<const char*, std::function<int(size_t, size_t, std::mt19937&)>>> patterns = {
        {"equal", [](size_t, size_t, std::mt19937&) { return 7; }},
        {"three keys", [](size_t, size_t, std::mt19937& rng) { return static_cast<int>(rng() % 3); }},
        {"random", [](size_t, size_t, std::mt19937& rng) { return static_cast<int>(rng() % 100000); }},
        {"ascending", [](size_t i, size_t, std::mt19937&) { return static_cast<int>(i); }},
        {"descending", [](size_t i, size_t n, std::mt19937&) { return static_cast<int>(n - i); }},
        {"organ pipe", [](size_t i, size_t n, std::mt19937&) { return static_cast<int>(std::min(i, n - i)); }},
        {"long runs", [](size_t i, size_t, std::mt19937&) { return static_cast<int>((i / 300) % 2); }},
    };
    for (const auto& [name, keyOf] : patterns) {
        // Sizes from 3 up, including some just past a power of two, so parts end inside a block.
        for (size_t n : {size_t{3}, size_t{4}, size_t{5}, size_t{129}, size_t{256}, size_t{1000}, size_t{4099}}) {
            std::mt19937 rng(static_cast<unsigned>(n));
            std::vector<Element> input(n);
            for (size_t i = 0; i < n; ++i) input[i] = {keyOf(i, n, rng), static_cast<int>(i)};
            // The median of three as the sort leaves it before partitioning.
            const auto size = std::integral_constant<size_t, sizeof(Element)>{};
            char* lo = reinterpret_cast<char*>(input.data());
            char* hi = lo + (n - 1) * size;
            // mid is element (n - 1) / 2, e.g. element 1 for n 4.
            char* mid = lo + (n - 1) / 2 * size;
            // Orders lo, mid and hi. Keys 3, 1, 2: mid < lo swaps to 1, 3, 2; hi < mid swaps to 1,
            // 2, 3; the inner check finds 2 not below 1.
            if (less(mid, lo)) qz::sort_steps::SwapElements(mid, lo, size);
            if (less(hi, mid)) {
                qz::sort_steps::SwapElements(mid, hi, size);
                if (less(mid, lo)) qz::sort_steps::SwapElements(mid, lo, size);
            }
            // PartitionInBlocks takes a pointer to a pivot value, so the pivot is copied out
            // before elements move; PartitionByScans is given the mid position instead.
            const Element pivot = input[(n - 1) / 2];

            std::vector<Element> scanned = input;
            char* scannedLo = reinterpret_cast<char*>(scanned.data());
            const auto byScans = qz::sort_steps::PartitionByScans(scannedLo, scannedLo + (n - 1) * size,
                                                                  scannedLo + (n - 1) / 2 * size, size, less);
            std::vector<Element> blocked = input;
            char* blockedLo = reinterpret_cast<char*>(blocked.data());
            const auto byBlocks = qz::sort_steps::PartitionInBlocks(
                blockedLo, blockedLo + (n - 1) * size, reinterpret_cast<const char*>(&pivot), size, less);

            EXPECT_EQ(0, std::memcmp(scanned.data(), blocked.data(), n * sizeof(Element))) << name << ", " << n;
            // The arrays differ, so the split points are compared as byte offsets from each
            // array's start.
            EXPECT_EQ(byScans.left - scannedLo, byBlocks.left - blockedLo) << name << ", " << n;
            EXPECT_EQ(byScans.right - scannedLo, byBlocks.right - blockedLo) << name << ", " << n;
        }
    }
}

}  // namespace
