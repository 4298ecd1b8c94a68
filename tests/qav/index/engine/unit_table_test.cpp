// The unit table loaded from a unit index file: units in file order with
// their records' places, complex units with the units they stand for. The
// load looks names up a batch at a time, so the cases cross batches.
#include "qav/index/engine/unit_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qav/index/format/unit_index_file.h"
#include "support/test_support.h"

namespace {

TEST(UnitTable, UnitsAndComplexUnitsLoadInFileOrderAcrossBatches) {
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
    qztest::TempDir dir;
    const std::string path = dir.file("Unit");
    ASSERT_TRUE(qav::WriteUnitIndexFile(path, path, index));

    qav::CHashTable table(1024);
    ASSERT_TRUE(qav::ReadInIdxUnit(table, path));
    ASSERT_EQ(table.unit_list.size(), index.units.size());
    for (size_t i = 0; i < index.units.size(); ++i) {
        const qav::CHashNode* node = table.unit_list[i];
        const qav::UnitIndexEntry& unit = index.units[i];
        ASSERT_EQ(node, table.GetHashNode(unit.name, unit.type)) << i;
        EXPECT_EQ(node->count, static_cast<uint32_t>(unit.count)) << i;
        EXPECT_EQ(node->offset, unit.offset) << i;
        EXPECT_EQ(node->file_no, unit.file_no) << i;
    }
    struct Expected {
        const char* key;
        std::vector<std::string> children;
        uint32_t count;
    };
    const Expected expected[] = {{"few", {"u5", "u6"}, 6 + 7}, {"many", many, manyCount}, {"none", {}, 0}};
    for (const Expected& e : expected) {
        const qav::CHashNode* complex = table.GetHashNode(e.key);
        ASSERT_NE(complex, nullptr) << e.key;
        EXPECT_EQ(complex->count, e.count) << e.key;
        ASSERT_EQ(complex->children().size(), e.children.size()) << e.key;
        for (size_t i = 0; i < e.children.size(); ++i)
            EXPECT_EQ(complex->children()[i], table.GetHashNode(e.children[i])) << e.key << " " << i;
    }

    // A damaged file leaves the table empty.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
    EXPECT_FALSE(qav::ReadInIdxUnit(table, path));
    EXPECT_TRUE(table.unit_list.empty());
    EXPECT_EQ(table.node_count(), 0u);
}

}  // namespace
