// The nodes of a table in blocks that never move: the name index names a
// node by its place and callers keep pointers to nodes. A block is one huge
// page's worth of nodes on a mapping of its own; past a table's first block
// (or for a table sized ahead) the mapping is advised to huge pages, since
// a table that fills writes tens of thousands of nodes at once, and fresh
// 4 KB pages, a fault each, were most of what that cost.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "common/platform/huge_pages.h"

namespace qav {

template <typename Node>
class NodeBlocks {
public:
    // Nodes per block: a power of two, so that a place splits into block and
    // slot without a division.
    static constexpr size_t kPerBlock = [] {
        size_t n = 1;
        while (n * 2 * sizeof(Node) <= qz::kHugePageBytes) n *= 2;
        return n;
    }();

    NodeBlocks() = default;
    ~NodeBlocks() { clear(); }
    NodeBlocks(const NodeBlocks&) = delete;
    NodeBlocks& operator=(const NodeBlocks&) = delete;

    size_t size() const { return size_; }
    Node& operator[](size_t place) { return blocks_[place / kPerBlock][place % kPerBlock]; }
    const Node& operator[](size_t place) const { return blocks_[place / kPerBlock][place % kPerBlock]; }

    // Maps, advised to huge pages, the blocks that nodes nodes in all need.
    void reserve(size_t nodes) {
        while (blocks_.size() * kPerBlock < nodes) AddBlock(true);
    }

    template <typename... Args>
    Node& emplace_back(Args&&... args) {
        if (size_ == blocks_.size() * kPerBlock) AddBlock(!blocks_.empty());
        Node* node = new (&blocks_[size_ / kPerBlock][size_ % kPerBlock]) Node(std::forward<Args>(args)...);
        ++size_;
        return *node;
    }

    // Destroys every node and gives the blocks back.
    void clear() {
        for (size_t place = 0; place < size_; ++place) (*this)[place].~Node();
        for (Node* block : blocks_) qz::UnmapHugePages(block, kBlockBytes);
        blocks_.clear();
        size_ = 0;
    }

private:
    static constexpr size_t kBlockBytes = kPerBlock * sizeof(Node);

    void AddBlock(bool advise) {
        blocks_.reserve(blocks_.size() + 1);
        void* block = qz::MapHugePages(kBlockBytes, advise);
        if (!block) throw std::bad_alloc();
        blocks_.push_back(static_cast<Node*>(block));
    }

    std::vector<Node*> blocks_;
    size_t size_ = 0;
};

}  // namespace qav
