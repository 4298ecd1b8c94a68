// The engine's unit table over a unit index file: units in file order with
// their records' places, complex units with the units they stand for, each
// node made when first asked for, once, whatever the number of threads.
#include "qav/index/engine/unit_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "qav/index/build/unit_index_stage.h"
#include "qav/index/engine/unit_lookup_file.h"
#include "qav/index/engine/unit_records.h"
#include "qav/index/format/index_manifest.h"
#include "qav/index/format/unit_index_file.h"
#include "support/test_support.h"

namespace {

// Offset files larger than any unit's records.
const std::vector<int64_t> kRoomyOffsetFiles(3, int64_t{1} << 40);

// The identity a start's verification vouches for.
qav::UnitIndexIdentity IdentityOf(const std::string& path) {
    qav::ManifestEntry entry;
    EXPECT_TRUE(qav::DigestFile(path, entry)) << path;
    return {static_cast<uint64_t>(entry.size), entry.digest};
}

// Run with the table made from the unit index, and read from the lookup
// file a build writes beside it.
class UnitTableTest : public testing::TestWithParam<bool> {
protected:
    bool FromLookup() const { return GetParam(); }

    // Writes the index (and its lookup file) and loads it.
    void Load(const qav::UnitIndex& index, const std::vector<int64_t>& offsetSizes = kRoomyOffsetFiles) {
        path_ = dir_.file("Unit");
        ASSERT_TRUE(qav::WriteUnitIndexFile(path_, path_, index));
        if (FromLookup()) {
            ASSERT_TRUE(qav::WriteUnitLookup(path_));
        }
        ASSERT_TRUE(table_.Load(Source(offsetSizes)));
        EXPECT_EQ(FromLookup(), table_.from_lookup());
    }
    qav::UnitTableSource Source(const std::vector<int64_t>& offsetSizes = kRoomyOffsetFiles) const {
        qav::UnitTableSource source(path_);
        source.offset_sizes = offsetSizes;
        if (FromLookup()) {
            source.lookup = qav::UnitLookupPath(path_);
            source.unit_identity = IdentityOf(path_);
        }
        return source;
    }

    qztest::TempDir dir_;
    std::string path_;
    qav::UnitTable table_;
};

INSTANTIATE_TEST_SUITE_P(FromTheUnitIndexOrItsLookupFile, UnitTableTest, testing::Bool());

TEST_P(UnitTableTest, UnitsAndComplexUnitsAsTheFileGivesThem) {
    qav::UnitIndex index;
    for (int i = 0; i < 150; ++i)
        index.units.push_back({"u" + std::to_string(i), 1000 + i, i + 1, 3 + i % 2, static_cast<uint8_t>(i % 3)});
    std::vector<std::string> many;
    uint32_t manyCount = 0;
    for (int i = 0; i < 140; ++i) {
        // Every seventh child is named in no unit; some are named twice.
        const std::string name = i % 7 == 0 ? "missing" + std::to_string(i) : "u" + std::to_string(i % 100);
        many.push_back(name);
        if (i % 7 != 0) manyCount += static_cast<uint32_t>(i % 100 + 1);
    }
    index.complex_units = {{"few", {"u5", "u6"}}, {"many", many}, {"none", {}}};
    Load(index);

    ASSERT_EQ(table_.unit_count(), index.units.size());
    for (size_t i = 0; i < index.units.size(); ++i) {
        const qav::CHashNode* node = table_.Unit(i);
        const qav::UnitIndexEntry& unit = index.units[i];
        ASSERT_EQ(node, table_.GetHashNode(unit.name, unit.type)) << i;
        EXPECT_EQ(node->name(), unit.name) << i;
        EXPECT_EQ(node->count, static_cast<uint32_t>(unit.count)) << i;
        EXPECT_EQ(node->offset, unit.offset) << i;
        EXPECT_EQ(node->file_no, unit.file_no) << i;
        EXPECT_EQ(nullptr, table_.GetHashNode(unit.name, 7 - unit.type)) << i;
    }
    struct Expected {
        const char* key;
        std::vector<std::string> children;
        uint32_t count;
    };
    const Expected expected[] = {{"few", {"u5", "u6"}, 6 + 7}, {"many", many, manyCount}, {"none", {}, 0}};
    for (const Expected& e : expected) {
        const qav::CHashNode* complex = table_.GetHashNode(e.key);
        ASSERT_NE(complex, nullptr) << e.key;
        EXPECT_EQ(complex->type, 0) << e.key;
        EXPECT_EQ(complex->count, e.count) << e.key;
        ASSERT_EQ(complex->children().size(), e.children.size()) << e.key;
        for (size_t i = 0; i < e.children.size(); ++i)
            EXPECT_EQ(complex->children()[i], table_.GetHashNode(e.children[i])) << e.key << " " << i;
    }
    EXPECT_FALSE(table_.IsInHash("u150"));
}

TEST_P(UnitTableTest, NodesAreMadeWhenFirstAskedFor) {
    Load({{{"a|", 0, 2, 3, 0}, {"b|", 16, 3, 3, 0}, {"c|", 40, 4, 3, 0}}, {{"all", {"a|", "c|"}}}});
    for (size_t i = 0; i < table_.unit_count(); ++i) EXPECT_EQ(nullptr, table_.MadeUnit(i)) << i;
    const qav::CHashNode* complex = table_.GetHashNode("all");
    ASSERT_NE(nullptr, complex);
    EXPECT_EQ(6u, complex->count);
    // Its children were made with it; the other unit was not.
    EXPECT_EQ(complex->children()[0], table_.MadeUnit(0));
    EXPECT_EQ(nullptr, table_.MadeUnit(1));
    EXPECT_EQ(complex->children()[1], table_.MadeUnit(2));
    const qav::CHashNode* made = table_.Unit(1);
    EXPECT_EQ(made, table_.MadeUnit(1));
}

TEST_P(UnitTableTest, NamesSharedByKindsAndLaterEntries) {
    // "x" is a unit of two kinds and a complex unit; a complex unit's child
    // is the first node of its name among those before it, so "late" names
    // nothing for "early"; the second entry of a (name, kind) overrides the
    // first, as does the second complex unit of a key.
    Load({{{"x", 0, 1, 3, 0}, {"x", 8, 2, 4, 0}, {"y", 24, 5, 3, 0}, {"y", 64, 6, 3, 1}},
          {{"early", {"x", "late", "early"}}, {"late", {"y"}}, {"x", {"y"}}, {"x", {"x", "y"}}}});
    ASSERT_EQ(4u, table_.unit_count());
    EXPECT_EQ(table_.Unit(2), table_.Unit(3));
    EXPECT_EQ(6u, table_.Unit(3)->count);
    EXPECT_EQ(64, table_.Unit(3)->offset);
    EXPECT_EQ(1, table_.Unit(3)->file_no);

    const qav::CHashNode* first = table_.GetHashNode("x");
    ASSERT_EQ(first, table_.Unit(0));
    const qav::CHashNode* second = table_.NextOfSameName(first);
    ASSERT_EQ(second, table_.Unit(1));
    const qav::CHashNode* complex = table_.NextOfSameName(second);
    ASSERT_NE(nullptr, complex);
    EXPECT_EQ(nullptr, table_.NextOfSameName(complex));
    EXPECT_EQ(complex, table_.GetHashNode("x", 0));
    ASSERT_EQ(2u, complex->children().size());
    EXPECT_EQ(first, complex->children()[0]);
    EXPECT_EQ(1u + 6u, complex->count);

    const qav::CHashNode* early = table_.GetHashNode("early");
    ASSERT_EQ(3u, early->children().size());
    EXPECT_EQ(first, early->children()[0]);
    EXPECT_EQ(nullptr, early->children()[1]);
    EXPECT_EQ(early, early->children()[2]);
    EXPECT_EQ(1u + 1u, early->count);
}

// A complex unit may stand for the complex unit before it, to any depth a
// file gives; making the last of a long chain must not exhaust the stack.
TEST_P(UnitTableTest, AChainOfComplexUnitsOfAnyDepthIsMade) {
    constexpr int kDepth = 300000;
    qav::UnitIndex index;
    index.units.push_back({"u", 0, 2, 3, 0});
    index.complex_units.push_back({"c0", {"u"}});
    for (int i = 1; i < kDepth; ++i)
        index.complex_units.push_back({"c" + std::to_string(i), {"c" + std::to_string(i - 1), "u"}});
    Load(index);
    const qav::CHashNode* last = table_.GetHashNode("c" + std::to_string(kDepth - 1));
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(2u * kDepth, last->count);
    const qav::CHashNode* before = table_.GetHashNode("c" + std::to_string(kDepth - 2));
    ASSERT_EQ(2u, last->children().size());
    EXPECT_EQ(before, last->children()[0]);
    EXPECT_EQ(table_.GetHashNode("u"), last->children()[1]);
    EXPECT_EQ(2u * (kDepth - 1), before->count);
}

TEST_P(UnitTableTest, ThreadsAskingAtOnceShareOneNodeEach) {
    qav::UnitIndex index;
    std::vector<std::string> all;
    for (int i = 0; i < 300; ++i) {
        index.units.push_back({"u" + std::to_string(i), 8 * i, 1, 3, 0});
        all.push_back(index.units.back().name);
    }
    index.complex_units = {{"all", all}};
    Load(index);
    std::vector<std::vector<const qav::CHashNode*>> seen(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&, t] {
            // Half the threads start from the complex unit, half from the units.
            if (t % 2 == 0) seen[t].push_back(table_.GetHashNode("all"));
            for (const std::string& name : all) seen[t].push_back(table_.GetHashNode(name));
            if (t % 2 == 1) seen[t].push_back(table_.GetHashNode("all"));
        });
    }
    for (std::thread& thread : threads) thread.join();
    const qav::CHashNode* complex = table_.GetHashNode("all");
    ASSERT_EQ(300u, complex->count);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(complex->children()[i], table_.GetHashNode(all[i])) << i;
        for (size_t t = 0; t < seen.size(); ++t) EXPECT_EQ(seen[t][i + (t % 2 == 0)], complex->children()[i]) << i;
    }
}

TEST_P(UnitTableTest, SearchUnitOfANameIsItsNodeWithChildrenElseItsFirst) {
    Load({{{"|v", 0, 1, 4, 0}, {"|v", 8, 1, 3, 0}, {"v|", 16, 1, 3, 0}, {"v|", 24, 1, 4, 0}},
          {{"|n", {"|n"}}, {"|v", {"|v", "|v"}}}});
    EXPECT_EQ(qav::FindSearchUnit(table_, "|v"), table_.GetHashNode("|v", 0));
    EXPECT_EQ(qav::FindSearchUnit(table_, "v|"), table_.GetHashNode("v|", 3));
    EXPECT_EQ(qav::FindSearchUnit(table_, "|n"), table_.GetHashNode("|n"));
    EXPECT_EQ(qav::FindSearchUnit(table_, "|a"), nullptr);
    EXPECT_EQ(qav::FindSearchUnit(qav::UnitTable(), "|v"), nullptr);
}

TEST_P(UnitTableTest, ADamagedFileLeavesTheTableEmpty) {
    Load({{{"a|", 0, 2, 3, 0}}, {{"all", {"a|"}}}});
    ASSERT_NE(nullptr, table_.GetHashNode("a|"));
    const qav::UnitTableSource source = Source();
    std::filesystem::resize_file(path_, std::filesystem::file_size(path_) - 1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(table_.Load(source));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, log.find("Error open " + path_)) << log;
    EXPECT_FALSE(table_.loaded());
    EXPECT_EQ(0u, table_.unit_count());
    EXPECT_EQ(nullptr, table_.GetHashNode("a|"));
}

// A unit whose records would lie outside its offset file, or in one that
// is not there, is made without records, and the log names it.
TEST_P(UnitTableTest, AUnitOutsideItsOffsetFileHasNoRecords) {
    testing::internal::CaptureStdout();
    // One offset file of 32 bytes, four records of 8 bytes.
    Load({{{"a|", 16, 2, 3, 0}, {"b|", 24, 2, 3, 0}, {"c|", 0, 1, 3, 1}, {"d|", 40, 0, 3, 0}}, {}}, {32});
    const std::pair<const char*, uint32_t> expected[] = {{"a|", 2}, {"b|", 0}, {"c|", 0}, {"d|", 0}};
    for (const auto& [name, count] : expected) EXPECT_EQ(count, table_.GetHashNode(name)->count) << name;
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, log.find("Error: the records of unit b| lie outside offset file 0;")) << log;
    EXPECT_NE(std::string::npos, log.find("Error: the records of unit c| lie outside offset file 1;")) << log;
    EXPECT_EQ(std::string::npos, log.find("unit a|")) << log;
    EXPECT_EQ(std::string::npos, log.find("unit d|")) << log;
}

}  // namespace
