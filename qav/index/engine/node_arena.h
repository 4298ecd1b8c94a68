// Bytes that a table's nodes point into instead of owning them: their names
// and complex units' child lists. Kept in the table's own blocks, a full
// table writes a few megabytes of fresh memory where a string and a vector
// per node took many more, spread over pages each faulted in alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qav {

class NodeArena {
public:
    NodeArena() = default;
    ~NodeArena() { Clear(); }
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;

    // Blocks mapped from now on are advised to huge pages (a table sized
    // ahead fills them soon); before, only blocks past the first are, so
    // that a small table costs no more than the pages it writes.
    void AdviseHugePages() { advise_ = true; }

    // A copy of name, which StoredName reads back from the returned pointer.
    const char* StoreName(std::string_view name);
    static std::string_view StoredName(const char* stored);

    // Room for count node pointers, all null, whose count StoredCount reads
    // back from the returned pointer; null when count is 0.
    template <typename Node>
    Node** StoreNodes(uint32_t count) {
        return static_cast<Node**>(StorePointers(count));
    }
    static uint32_t StoredCount(const void* stored);

    // Gives every block back.
    void Clear();

private:
    // Room for count pointers after their count.
    void* StorePointers(uint32_t count);
    // bytes of fresh room aligned to align (a power of two, at most 8).
    unsigned char* Take(size_t bytes, size_t align);

    struct Block {
        unsigned char* data;
        size_t size;
    };
    std::vector<Block> blocks_;
    size_t used_ = 0;  // bytes taken from the last block
    bool advise_ = false;
};

}  // namespace qav
