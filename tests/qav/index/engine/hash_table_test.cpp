/*
 * Checks CHashTable's name hash and how it stores, chains, walks and clears nodes keyed by name
 * and type. Nodes come from GetOrAdd, which can also report whether it created one. They are found
 * again with GetHashNode, by name alone or by name and type, optionally with a NameHash the caller
 * computed beforehand. ForEachNode walks the buckets in order and each chain in the order its
 * nodes were added. Several tests also check that node names and child lists keep their bytes as
 * the table grows, and that Reset and Clear leave a table with no nodes.
 */
#include "qav/index/engine/hash_table.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/platform/huge_pages.h"

namespace {

// The hash is h = h×64 + byte in uint32, starting from 0. For example, "ab" gives 97×64+98 = 6306.
TEST(HashTable, HashIsTimes64PlusByteWrapping) {
    EXPECT_EQ(qav::CHashTable::HashText(""), 0u);
    EXPECT_EQ(qav::CHashTable::HashText("a"), 97u);
    EXPECT_EQ(qav::CHashTable::HashText("ab"), 97u * 64 + 98);
    // Bytes count unsigned; six bytes already wrap past 2^32.
    EXPECT_EQ(qav::CHashTable::HashText("\xFF"), 255u);
    uint32_t h = 0;
    // A reference value, computed with the same unsigned bytes and uint32 wrapping.
    for (unsigned char b : std::string("\xD6\xD0\xB9\xFA\xC8\xCB")) h = h * 64 + b;
    EXPECT_EQ(qav::CHashTable::HashText("\xD6\xD0\xB9\xFA\xC8\xCB"), h);

    qav::CHashTable table(7);
    // HashVal reduces the hash to a bucket: 6306 % 7 = 6.
    EXPECT_EQ(table.HashVal("ab"), (97u * 64 + 98) % 7);
}

TEST(HashTable, SameNameWithTwoTypesMakesTwoNodes) {
    qav::CHashTable table(101);
    bool created = false;
    // Passing a created flag shows whether the call made a new node.
    qav::CHashNode* tagRight = table.GetOrAdd("v|", 3, &created);
    EXPECT_TRUE(created);
    qav::CHashNode* tagLeft = table.GetOrAdd("v|", 4, &created);
    EXPECT_TRUE(created);
    EXPECT_NE(tagRight, tagLeft);
    // The same name and type again returns the existing node and does not set created.
    EXPECT_EQ(table.GetOrAdd("v|", 3, &created), tagRight);
    EXPECT_FALSE(created);

    EXPECT_EQ(table.GetHashNode("v|", 3), tagRight);
    EXPECT_EQ(table.GetHashNode("v|", 4), tagLeft);
    EXPECT_EQ(table.GetHashNode("v|", 5), nullptr);
    // By name alone: the first node of the chain.
    EXPECT_EQ(table.GetHashNode("v|"), tagRight);
    EXPECT_EQ(table.GetHashNode("v"), nullptr);
    EXPECT_TRUE(table.IsInHash("v|"));
    EXPECT_FALSE(table.IsInHash("v"));
    EXPECT_EQ(table.node_count(), 2u);

    // A new node has id -1, count 0, no records and a use count of 0.
    EXPECT_EQ(tagRight->id, -1);
    EXPECT_EQ(table.GetID("v|"), -1);
    tagLeft->id = 9;
    tagRight->id = 4;
    // GetID reads the first node of the name's chain, so tagLeft's 9 stays hidden. A name that is
    // not present gives -1.
    EXPECT_EQ(table.GetID("v|"), 4);  // the first node of the chain
    EXPECT_EQ(table.GetID("v"), -1);
    tagRight->id = -1;
    EXPECT_EQ(tagRight->count, 0u);
    EXPECT_EQ(tagRight->records(), nullptr);
    EXPECT_EQ(tagRight->use_count.load(), 0);
}

TEST(HashTable, ChainsGrowAtTheirEndAndWalkInBucketOrder) {
    qav::CHashTable table(2);  // "a" (97) and "c" (99) share bucket 1, "b" is in bucket 0
    for (const char* name : {"c", "b", "a"}) table.GetOrAdd(name, 7)->count = 1;
    std::vector<std::string> walked;
    table.ForEachNode([&](const qav::CHashNode& node) { walked.emplace_back(node.name()); });
    // The walk visits bucket 0 before bucket 1, and inside a chain keeps the order of adding, so
    // "c" comes before "a".
    EXPECT_EQ(walked, (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(table.bucket(1)->name(), "c");
    EXPECT_EQ(table.NextInChain(table.bucket(1))->name(), "a");
}

TEST(HashTable, NodesAddedAfterAWalkJoinTheirChainsAtTheEnd) {
    qav::CHashTable table(2);  // odd bytes in bucket 1, even ones in bucket 0
    for (const char* name : {"c", "b"}) table.GetOrAdd(name, 7);
    auto walk = [&table] {
        std::vector<std::string> walked;
        table.ForEachNode([&](const qav::CHashNode& node) { walked.emplace_back(node.name()); });
        return walked;
    };
    EXPECT_EQ(walk(), (std::vector<std::string>{"b", "c"}));
    // After the walk, bucket 1's chain still holds only "c".
    EXPECT_EQ(table.NextInChain(table.bucket(1)), nullptr);
    for (const char* name : {"a", "d"}) table.GetOrAdd(name, 7);
    // "d" joins bucket 0 after "b" and "a" joins bucket 1 after "c", so the walk gives b, d, c, a.
    EXPECT_EQ(walk(), (std::vector<std::string>{"b", "d", "c", "a"}));
    ASSERT_NE(table.NextInChain(table.bucket(1)), nullptr);
    EXPECT_EQ(table.NextInChain(table.bucket(1))->name(), "a");
    EXPECT_EQ(table.NextInChain(table.NextInChain(table.bucket(1))), nullptr);
    EXPECT_EQ(table.NextInChain(table.bucket(0))->name(), "d");

    // Readers that walk at once link the chains once, alike for all.
    table.GetOrAdd("e", 7);
    std::vector<std::vector<std::string>> seen(4);
    std::vector<std::thread> readers;
    // Four threads walk at once, each writing only its own entry of seen. "e" (101) is odd, so it
    // joins bucket 1 last.
    for (auto& walked : seen) readers.emplace_back([&] { walked = walk(); });
    for (std::thread& reader : readers) reader.join();
    for (const auto& walked : seen) EXPECT_EQ(walked, (std::vector<std::string>{"b", "d", "c", "a", "e"}));

    // Clear leaves nothing to walk, and bucket 0 no longer has a chain.
    table.Clear();
    EXPECT_TRUE(walk().empty());
    EXPECT_EQ(table.bucket(0), nullptr);
}

TEST(HashTable, ManyNodesInOneChainAreFoundAndWalkInTheOrderAdded) {
    qav::CHashTable table(1);  // every name in bucket 0
    std::vector<std::string> added;
    for (int i = 0; i < 2000; ++i) {
        added.push_back("w" + std::to_string(i));
        table.GetOrAdd(added.back(), 7)->count = static_cast<uint32_t>(i);
        // Every third name also gets a type-3 node, added after its type-7 node.
        if (i % 3 == 0) table.GetOrAdd(added.back(), 3)->count = static_cast<uint32_t>(i) + 1;
    }
    std::vector<std::string> walked;
    table.ForEachNode([&](const qav::CHashNode& node) {
        // Only type-7 nodes are kept, so the walk can be compared with the order in which the
        // names were added.
        if (node.type == 7) walked.emplace_back(node.name());
    });
    EXPECT_EQ(walked, added);
    for (int i = 0; i < 2000; ++i) {
        const std::string& name = added[static_cast<size_t>(i)];
        ASSERT_NE(table.GetHashNode(name, 7), nullptr) << name;
        EXPECT_EQ(table.GetHashNode(name, 7)->count, static_cast<uint32_t>(i));
        // By name alone, lookup gives the type-7 node, the one added first for that name.
        EXPECT_EQ(table.GetHashNode(name), table.GetHashNode(name, 7));
        EXPECT_EQ(table.GetHashNode(name, 3) != nullptr, i % 3 == 0) << name;
    }
    EXPECT_EQ(table.GetHashNode("w2000"), nullptr);
    EXPECT_EQ(table.bucket(1), nullptr);
}

TEST(HashTable, NamesAndChildListsKeepTheirBytesPastTheFirstBlocks) {
    // Names of every length up to past a block, one with a zero byte inside,
    // and child lists between them: each keeps what it was given while the
    // table fills many blocks.
    qav::CHashTable table(0);
    const std::string zeroInside("a\0b", 3);
    const std::string longName(qz::kHugePageBytes + 3, 'x');
    std::vector<std::string> names{"", zeroInside, longName};
    // Each name is 0 to 39 'n' characters followed by its index, so every name is distinct.
    for (int i = 0; i < 60000; ++i) names.push_back(std::string(static_cast<size_t>(i % 40), 'n') + std::to_string(i));
    std::vector<qav::CHashNode*> nodes;
    for (const std::string& name : names) {
        nodes.push_back(table.GetOrAdd(name, 7));
        if (nodes.size() % 1000 == 0) {
            // Every thousandth node gets three child slots. Slot 1 is never written and is
            // expected to read as null.
            qav::CHashNode** children = table.SetChildren(nodes.back(), 3);
            children[0] = nodes[0];
            children[2] = nodes[1];
        }
    }
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_EQ(table.GetHashNode(names[i], 7), nodes[i]) << i;
        ASSERT_EQ(nodes[i]->name(), names[i]) << i;
        // Each name is followed by a zero byte, even "a\0b", which has one inside.
        ASSERT_EQ(nodes[i]->c_name()[names[i].size()], '\0') << i;
        const qav::NodeSpan children = nodes[i]->children();
        if ((i + 1) % 1000 != 0) {
            ASSERT_TRUE(children.empty()) << i;
            continue;
        }
        ASSERT_EQ(children.size(), 3u) << i;
        EXPECT_EQ(children[0], nodes[0]);
        EXPECT_EQ(children[1], nullptr);
        EXPECT_EQ(children[2], nodes[1]);
    }
    // "a" is not found although "a\0b" is present, so lookups compare the whole length of the
    // name.
    EXPECT_EQ(table.GetHashNode("a"), nullptr);
}

TEST(HashTable, TableWithoutBucketsFindsNothingAndGrowsOnInsert) {
    qav::CHashTable table;
    EXPECT_EQ(table.bucket_count(), 0u);
    EXPECT_EQ(table.GetHashNode("x"), nullptr);
    // With no buckets, HashVal gives 0 and lookups find nothing. The first GetOrAdd grows the
    // table to kDefaultBucketCount.
    EXPECT_EQ(table.HashVal("x"), 0u);
    table.GetOrAdd("x", 7);
    EXPECT_EQ(table.bucket_count(), qav::CHashTable::kDefaultBucketCount);
    EXPECT_NE(table.GetHashNode("x", 7), nullptr);
}

TEST(HashTable, ResetDropsNodesAndRecords) {
    qav::CHashTable table(0);
    EXPECT_EQ(table.bucket_count(), qav::CHashTable::kDefaultBucketCount);
    qav::CHashNode* unit = table.GetOrAdd("|v_x", 4);
    qav::CHashNode* complex = table.GetOrAdd("|v", 0);
    table.SetChildren(complex, 2)[0] = unit;
    unit->SetRecords(std::make_unique<unsigned char[]>(16));
    unit->SetRecords(std::make_unique<unsigned char[]>(8));  // frees the first buffer
    ASSERT_NE(unit->records(), nullptr);
    // A nonzero next_id shows that Reset sets it back to 0.
    table.next_id = 5;

    // Reset(3) gives three empty buckets and drops every node, the child list and the records.
    table.Reset(3);
    EXPECT_EQ(table.bucket_count(), 3u);
    EXPECT_EQ(table.node_count(), 0u);
    EXPECT_EQ(table.next_id, 0);
    EXPECT_EQ(table.GetHashNode("|v_x"), nullptr);
}

TEST(HashTable, LookUpsWithTheCallersHashFindWhatPlainOnesFind) {
    qav::CHashTable table(101);
    // Asking ahead in a table without nodes reads nothing.
    table.PrefetchSlot(qav::CHashTable::NameHash("a"));
    table.PrefetchNode(qav::CHashTable::NameHash("a"));
    EXPECT_EQ(table.GetHashNode("a", 7, qav::CHashTable::NameHash("a")), nullptr);

    // Enough names that the name index grows between the adds.
    std::vector<qav::CHashNode*> added;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "w" + std::to_string(i);
        // The 64-bit NameHash is computed once and passed to the prefetches and to both GetOrAdd
        // calls.
        const uint64_t hash = qav::CHashTable::NameHash(name);
        table.PrefetchSlot(hash);
        table.PrefetchNode(hash);
        bool created = false;
        added.push_back(table.GetOrAdd(name, i % 2 ? 3 : 7, hash, &created));
        EXPECT_TRUE(created);
        EXPECT_EQ(table.GetOrAdd(name, i % 2 ? 3 : 7, hash, &created), added.back());
        EXPECT_FALSE(created);
    }
    for (int i = 0; i < 200; ++i) {
        const std::string name = "w" + std::to_string(i);
        const uint64_t hash = qav::CHashTable::NameHash(name);
        EXPECT_EQ(table.GetHashNode(name, i % 2 ? 3 : 7, hash), added[i]);
        EXPECT_EQ(table.GetHashNode(name, i % 2 ? 3 : 7), added[i]);
        // The same name with the other type must not be found.
        EXPECT_EQ(table.GetHashNode(name, i % 2 ? 7 : 3, hash), nullptr);  // the other type
    }
    EXPECT_EQ(table.GetHashNode("w200", 7, qav::CHashTable::NameHash("w200")), nullptr);
}

}  // namespace
