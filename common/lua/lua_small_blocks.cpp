#include "common/lua/lua_small_blocks.h"

#include <cstdlib>
#include <new>

namespace qz {

LuaSmallBlocks::~LuaSmallBlocks() {
    for (FreeBlock*& list : lists_) {
        while (list) {
            FreeBlock* next = list->next;
            std::free(list);
            list = next;
        }
    }
}

void* LuaSmallBlocks::Take(size_t size) {
    const size_t kind = ClassOf(size);
    if (FreeBlock* block = lists_[kind]) {
        lists_[kind] = block->next;
        --kept_[kind];
        return block;
    }
    // The whole class size: the block serves any size of its class later.
    return std::malloc((kind + 1) * kGrain);
}

void LuaSmallBlocks::Give(void* block, size_t size) {
    const size_t kind = ClassOf(size);
    if (kept_[kind] >= kKeptPerClass) {
        std::free(block);
        return;
    }
    lists_[kind] = new (block) FreeBlock{lists_[kind]};
    ++kept_[kind];
}

}  // namespace qz
