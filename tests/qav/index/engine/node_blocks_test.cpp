#include "qav/index/engine/node_blocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Large enough that a block holds only a few, so that a small test crosses
// many blocks; counts the nodes alive.
struct BigNode {
    BigNode(int value, int* alive) : value(value), alive(alive) { ++*alive; }
    ~BigNode() { --*alive; }
    int value;
    int* alive;
    char payload[200 * 1024] = {};
};

TEST(NodeBlocks, NodesStayInPlaceAcrossBlocksAndAreDestroyedOnClear) {
    using Blocks = qav::NodeBlocks<BigNode>;
    ASSERT_LT(Blocks::kPerBlock, 16u);
    int alive = 0;
    {
        Blocks blocks;
        std::vector<const BigNode*> places;
        const int count = static_cast<int>(3 * Blocks::kPerBlock + 2);
        for (int i = 0; i < count; ++i) {
            places.push_back(&blocks.emplace_back(i, &alive));
            if (i == 5) blocks.reserve(2 * Blocks::kPerBlock);  // sized ahead part way
        }
        EXPECT_EQ(alive, count);
        ASSERT_EQ(blocks.size(), static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(&blocks[static_cast<size_t>(i)], places[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(blocks[static_cast<size_t>(i)].value, i);
        }
        blocks.clear();
        EXPECT_EQ(alive, 0);
        EXPECT_EQ(blocks.size(), 0u);
        blocks.emplace_back(42, &alive);
        EXPECT_EQ(blocks[0].value, 42);
    }
    EXPECT_EQ(alive, 0);  // the destructor destroys what is left
}

}  // namespace
