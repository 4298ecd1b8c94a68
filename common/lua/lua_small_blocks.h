// The small blocks a Lua state frees, kept by size class for its next
// allocations. A rule action makes and drops tables, closures and strings
// of a few dozen bytes by the dozen at every match; taking one back from a
// list costs a fraction of a trip through the C allocator.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace qz {

class LuaSmallBlocks {
public:
    // Blocks up to this size are kept; larger ones go back to the C allocator.
    static constexpr size_t kLargest = 256;
    // Each class keeps the blocks given back up to this many bytes; further
    // ones go back to the C allocator, so that a state that once held many
    // gives most of them back. A collection frees the short-lived blocks of
    // many actions at once, and the next matches make as many again: a
    // class keeps a few thousand of the smallest blocks.
    static constexpr size_t kKeptBytesPerClass = 64 * 1024;

    LuaSmallBlocks() = default;
    LuaSmallBlocks(const LuaSmallBlocks&) = delete;
    LuaSmallBlocks& operator=(const LuaSmallBlocks&) = delete;
    // Frees the blocks kept.
    ~LuaSmallBlocks();

    // Trades all kept blocks with other: a state made after another closed
    // on the same thread starts with the blocks that one gave back.
    void Swap(LuaSmallBlocks& other) noexcept {
        for (size_t kind = 0; kind < kClasses; ++kind) {
            std::swap(lists_[kind], other.lists_[kind]);
            std::swap(kept_[kind], other.kept_[kind]);
        }
    }

    static bool IsSmall(size_t size) { return size > 0 && size <= kLargest; }
    // Whether a block made for one size serves the other as it is.
    static bool SameClass(size_t a, size_t b) { return IsSmall(a) && IsSmall(b) && ClassOf(a) == ClassOf(b); }

    // A block of at least size bytes (IsSmall(size)); null when memory is
    // short. Every block is a malloc block, which free() also takes. Both
    // are inline: a Lua state takes and gives a few dozen blocks per action.
    void* Take(size_t size) {
        const size_t kind = ClassOf(size);
        if (FreeBlock* block = lists_[kind]) {
            lists_[kind] = block->next;
            --kept_[kind];
            return block;
        }
        return TakeFresh(kind);
    }
    // Keeps a block Take gave for this size, or frees it when its class
    // already keeps enough.
    void Give(void* block, size_t size) {
        const size_t kind = ClassOf(size);
        if (kept_[kind] >= KeptPerClass(kind)) {
            std::free(block);
            return;
        }
        lists_[kind] = new (block) FreeBlock{lists_[kind]};
        ++kept_[kind];
    }

private:
    static constexpr size_t kGrain = 16;
    static constexpr size_t kClasses = kLargest / kGrain;
    static constexpr size_t KeptPerClass(size_t kind) { return kKeptBytesPerClass / ((kind + 1) * kGrain); }

    struct FreeBlock {
        FreeBlock* next;
    };

    static size_t ClassOf(size_t size) { return (size - 1) / kGrain; }
    // A new block of the whole class size: it serves any size of its class later.
    static void* TakeFresh(size_t kind);

    FreeBlock* lists_[kClasses] = {};
    size_t kept_[kClasses] = {};
};

}  // namespace qz
