// The steps of the in-place quicksort of zq_sort.h as templates, so that a
// caller sorting many elements of one size with one comparator can have the
// comparison inlined and the element size fixed at compile time. Every
// instance makes the same moves in the same order, which the comparisons'
// results alone decide, so any comparator that gives the same results gives
// the same sorted array, equal elements included. A comparator judges
// elements by their bytes, not by where they lie: a pivot may be compared
// as a copy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qz::sort_steps {

// Parts of at most this many elements are left to the insertion pass.
constexpr size_t kSmallPart = 4;
// Each pushed range is at most half of the one it came from, so log2 of the
// address space bounds the stack.
constexpr int kStackSize = 64;
// Elements up to this size are moved through a buffer on the stack.
constexpr size_t kBufferedElement = 256;

// Size is size_t, or a std::integral_constant for a size known beforehand.
template <typename Size>
void SwapElements(char* a, char* b, Size size) {
    unsigned char block[64];
    size_t left = size;
    while (left > 0) {
        const size_t n = left < sizeof block ? left : sizeof block;
        std::memcpy(block, a, n);
        std::memcpy(a, b, n);
        std::memcpy(b, block, n);
        a += n;
        b += n;
        left -= n;
    }
}

// Moves the element at `from` down to `to` (to < from), shifting the elements
// in between up by one.
template <typename Size>
void RotateDown(char* to, char* from, Size size) {
    if (size <= kBufferedElement) {
        unsigned char moving[kBufferedElement];
        std::memcpy(moving, from, size);
        std::memmove(to + size, to, static_cast<size_t>(from - to));
        std::memcpy(to, moving, size);
        return;
    }
    const size_t shift = static_cast<size_t>(from - to) / size;
    for (size_t b = 0; b < size; ++b) {
        char moving = from[b];
        for (size_t j = shift; j > 0; --j) to[j * size + b] = to[(j - 1) * size + b];
        to[b] = moving;
    }
}

struct Range {
    char* lo;
    char* hi;
};

// A part's elements around its pivot, once partitioned: left is the first
// element of the upper part, right the last of the lower one.
struct Split {
    char* left;
    char* right;
};

// Partitions [lo, hi] around the element at mid, which the median of three
// has placed between *lo and *hi: a scan from each end stops at an element
// that may not stay on its side, and the two are swapped.
template <typename Size, typename Less>
Split PartitionByScans(char* lo, char* hi, char* mid, Size size, Less less) {
    char* left = lo + size;
    char* right = hi - size;
    do {
        while (less(left, mid)) left += size;
        while (less(mid, right)) right -= size;
        if (left < right) {
            SwapElements(left, right, size);
            if (mid == left)
                mid = right;
            else if (mid == right)
                mid = left;
            left += size;
            right -= size;
        } else if (left == right) {
            left += size;
            right -= size;
            break;
        }
    } while (left <= right);
    return {left, right};
}

// Most and fewest elements judged in one go by PartitionInBlocks.
constexpr size_t kBlock = 128;
constexpr ptrdiff_t kMinJudged = 4;
// Parts of at least this many elements are partitioned in blocks.
constexpr size_t kBlockPartition = 16;

// The stops of one of PartitionByScans' scans, found a block of elements at
// a time: the comparisons of a block are made without a branch on their
// results, which a scan mispredicts about every other element.
//
// The scans meet only elements no swap has touched yet, except the last one
// swapped from the other side, which stops them (the first time, *lo or *hi
// does). So the stops can be judged ahead on the elements as they stand, as
// long as none at or past that bound is taken.
template <typename Size, int Step>
class ScanStops {
public:
    // Scans base's elements from first on (Step 1: upward, -1: downward),
    // stopping at bound at the latest.
    ScanStops(char* base, Size size, ptrdiff_t first, ptrdiff_t bound)
        : base_(base), size_(size), next_(first), bound_(bound) {}

    // The next stop from `from` on (in the scan's direction), or the bound;
    // stop(element) tells one. The other scan has judged up to otherFront:
    // the two most often meet halfway, so a block reaches about that far.
    template <typename Stop>
    ptrdiff_t Next(ptrdiff_t from, Stop stop, ptrdiff_t otherFront) {
        for (;;) {
            while (head_ < found_) {
                const ptrdiff_t at = start_ + Step * static_cast<ptrdiff_t>(stops_[head_]);
                if (Step * (at - from) >= 0) return Step * (at - bound_) < 0 ? at : bound_;
                ++head_;
            }
            if (Step * (next_ - bound_) >= 0) return bound_;
            Judge(stop, Step * (otherFront - next_) / 2 + 1);
        }
    }
    // The first element not judged yet.
    ptrdiff_t Front() const { return next_; }
    // The stop Next returned has been used.
    void Take() { ++head_; }
    // The element last swapped from the other side: no stop lies at or past it.
    void Bound(ptrdiff_t bound) { bound_ = bound; }

private:
    // Judges up to `wanted` elements (at least kMinJudged) short of the bound.
    template <typename Stop>
    void Judge(Stop stop, ptrdiff_t wanted) {
        start_ = next_;
        const ptrdiff_t unjudged = Step * (bound_ - next_);
        const ptrdiff_t n = std::min(unjudged, std::clamp(wanted, kMinJudged, static_cast<ptrdiff_t>(kBlock)));
        found_ = 0;
        head_ = 0;
        char* element = base_ + start_ * static_cast<ptrdiff_t>(size_);
        for (ptrdiff_t i = 0; i < n; ++i, element += Step * static_cast<ptrdiff_t>(size_)) {
            stops_[found_] = static_cast<uint8_t>(i);
            found_ += stop(element) ? 1 : 0;
        }
        next_ = start_ + Step * n;
    }

    char* base_;
    Size size_;
    ptrdiff_t next_;   // the first element not judged yet
    ptrdiff_t bound_;
    ptrdiff_t start_ = 0;  // the block judged last
    uint8_t stops_[kBlock];
    size_t found_ = 0;
    size_t head_ = 0;
};

// What PartitionByScans does, with the very same swaps, its scans' stops
// judged a block at a time; pivot is a copy of *mid.
template <typename Size, typename Less>
Split PartitionInBlocks(char* lo, char* hi, const char* pivot, Size size, Less less) {
    static_assert(kBlock <= 256, "stops are kept as bytes");
    const ptrdiff_t last = static_cast<ptrdiff_t>(static_cast<size_t>(hi - lo) / size);
    auto at = [&](ptrdiff_t i) { return lo + i * static_cast<ptrdiff_t>(size); };
    auto upperStop = [&](const char* e) { return !less(e, pivot); };
    auto lowerStop = [&](const char* e) { return !less(pivot, e); };
    ScanStops<Size, 1> up(lo, size, 1, last);
    ScanStops<Size, -1> down(lo, size, last - 1, 0);
    ptrdiff_t left = 1;
    ptrdiff_t right = last - 1;
    for (;;) {
        const ptrdiff_t l = up.Next(left, upperStop, down.Front());
        const ptrdiff_t r = down.Next(right, lowerStop, up.Front());
        if (l < r) {
            SwapElements(at(l), at(r), size);
            up.Take();
            down.Take();
            up.Bound(r);
            down.Bound(l);
            left = l + 1;
            right = r - 1;
            if (left > right) break;
        } else {
            left = l == r ? l + 1 : l;
            right = l == r ? r - 1 : r;
            break;
        }
    }
    return {at(left), at(right)};
}

// Median-of-three partitioning with an explicit stack. handOff(lo, hi) may
// take a part that would otherwise wait on the stack and return true; it
// must then partition that part itself, the same way.
template <typename Size, typename Less, typename HandOff>
void PartitionLoop(char* base, size_t count, Size size, Less less, HandOff handOff) {
    const ptrdiff_t threshold = static_cast<ptrdiff_t>(kSmallPart * size);
    Range stack[kStackSize];
    Range* top = stack;
    *top++ = Range{nullptr, nullptr};

    char* lo = base;
    char* hi = base + size * (count - 1);
    while (top > stack) {
        char* mid = lo + size * ((static_cast<size_t>(hi - lo) / size) >> 1);
        if (less(mid, lo)) SwapElements(mid, lo, size);
        if (less(hi, mid)) {
            SwapElements(mid, hi, size);
            if (less(mid, lo)) SwapElements(mid, lo, size);
        }

        Split split;
        if (size <= kBufferedElement && static_cast<size_t>(hi - lo) / size + 1 >= kBlockPartition) {
            alignas(64) unsigned char pivot[kBufferedElement];
            std::memcpy(pivot, mid, size);
            split = PartitionInBlocks(lo, hi, reinterpret_cast<const char*>(pivot), size, less);
        } else {
            split = PartitionByScans(lo, hi, mid, size, less);
        }
        char* const left = split.left;
        char* const right = split.right;

        // Continue with one part, keep the larger one on the stack.
        const bool left_small = right - lo <= threshold;
        const bool right_small = hi - left <= threshold;
        if (left_small && right_small) {
            --top;
            lo = top->lo;
            hi = top->hi;
        } else if (left_small) {
            lo = left;
        } else if (right_small) {
            hi = right;
        } else if (right - lo > hi - left) {
            if (!handOff(lo, right)) *top++ = Range{lo, right};
            lo = left;
        } else {
            if (!handOff(left, hi)) *top++ = Range{left, hi};
            hi = right;
        }
    }
}

// Moves each element from `from` on down past the greater ones before it,
// never below base.
template <typename Size, typename Less>
void InsertFrom(char* base, size_t from, size_t count, Size size, Less less) {
    for (size_t i = from; i < count; ++i) {
        char* run = base + i * size;
        char* pos = run;
        // The sentinel, or the elements before a segment, stop the scan; the
        // bound guards against a comparator that is not a consistent order.
        while (pos > base && less(run, pos - size)) pos -= size;
        if (pos != run) RotateDown(pos, run, size);
    }
}

// The final pass over the whole array once every part is partitioned.
template <typename Size, typename Less>
void InsertionPass(char* base, size_t count, Size size, Less less) {
    char* const end = base + size * (count - 1);

    // The smallest of the first few elements goes to the front as a sentinel.
    char* smallest = base;
    char* const scan_end = count > kSmallPart ? base + kSmallPart * size : end;
    for (char* run = base + size; run <= scan_end; run += size)
        if (less(run, smallest)) smallest = run;
    if (smallest != base) SwapElements(smallest, base, size);

    InsertFrom(base, 2, count, size, less);
}

// The steps of qz::ZqPartitionEx: partitions a part, passing every part of
// at least minHandOff elements it would come back to later to
// handOff(part, count) instead.
template <typename Size, typename Less, typename HandOff>
void PartitionHandingOff(void* base, size_t count, Size size, Less less, size_t minHandOff, HandOff&& handOff) {
    if (count <= kSmallPart || size == 0 || base == nullptr) return;
    PartitionLoop(static_cast<char*>(base), count, size, less, [&](char* lo, char* hi) {
        const size_t part = static_cast<size_t>(hi - lo) / size + 1;
        if (part < minHandOff) return false;
        handOff(lo, part);
        return true;
    });
}

// The step of qz::ZqFinishEx and qz::ZqFinishSegmentEx: the insertion pass
// over a partitioned array, or over one segment of it cut where handed-off
// parts start or end. No element after such a cut is less than one before
// it, so the whole pass moves no element across it and the segments may be
// passed over apart; the segment at the array's start (arrayStart) takes
// the sentinel of the whole pass.
template <typename Size, typename Less>
void FinishSegment(void* segment, size_t count, Size size, Less less, bool arrayStart) {
    if (count == 0 || size == 0 || segment == nullptr) return;
    if (arrayStart)
        InsertionPass(static_cast<char*>(segment), count, size, less);
    else
        InsertFrom(static_cast<char*>(segment), 1, count, size, less);
}

template <typename Size, typename Less>
void QuickSort(void* base, size_t count, Size size, Less less) {
    if (count == 0 || size == 0 || base == nullptr) return;
    char* bytes = static_cast<char*>(base);
    if (count > kSmallPart) PartitionLoop(bytes, count, size, less, [](char*, char*) { return false; });
    InsertionPass(bytes, count, size, less);
}

}  // namespace qz::sort_steps
