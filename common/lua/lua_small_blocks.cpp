/*
 * Destroys the pool's free lists and makes its fresh blocks by class.
 */
#include "common/lua/lua_small_blocks.h"

#include <cstdlib>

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

// Kind 2 (sizes 33 to 48) gets 48 bytes.
void* LuaSmallBlocks::TakeFresh(size_t kind) { return std::malloc((kind + 1) * kGrain); }

}  // namespace qz
