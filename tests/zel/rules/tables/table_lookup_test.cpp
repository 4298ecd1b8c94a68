// Whole-key lookups give the item the sorted table's first equal key is,
// built in memory or loaded from its files, whatever keys share a hash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table_support.h"
#include "zel/rules/format/table_format.h"
#include "zel/rules/tables/table.h"

namespace zel {
namespace {

// "#Aa" and "#BB" share their hash (h * 31 + byte), as do "#AaBB" and
// "#BBAa"; "dup" is there twice, and its first line is the one found.
const std::vector<std::string> kLines = {"#BB second", "#Aa first",  "#AaBB third", "#BBAa fourth",
                                         "dup one",    "dup two",    "abc ascii",   "#Global g"};

struct Case {
    const char* key;
    const char* value;  // nullptr: not found
};

const std::vector<Case> kCases = {{"#Aa", "first"},     {"#BB", "second"},   {"#AaBB", "third"}, {"#BBAa", "fourth"},
                       {"dup", "one"},       {"abc", "ascii"},    {"#Global", "g"},   {"#Ab", nullptr},
                       {"#A", nullptr},      {"ab", nullptr},     {"", nullptr},      {"#AaBBx", nullptr}};

void ExpectCases(CTable& table, const std::vector<Case>& cases = kCases) {
    for (const Case& c : cases) {
        CTableItem* item = nullptr;
        const bool found = table.Lookup(c.key, item);
        EXPECT_EQ(found, c.value != nullptr) << c.key;
        if (found && c.value) {
            EXPECT_EQ(item->value, c.value) << c.key;
        }
    }
}

TEST(TableLookup, BuiltInMemoryFindsEveryKeyDespiteSharedHashes) {
    CTable table;
    bool hasColl = false;
    ASSERT_TRUE(table.SetTableEx("T", kLines, false, hasColl));
    ExpectCases(table);
}

TEST(TableLookup, LoadedFromItsFilesFindsTheSame) {
    qztest::TempDir dir;
    std::string source = ".W\n";
    for (const std::string& line : kLines) source += line + "\n";
    ASSERT_TRUE(BuildTables(dir, source));
    ASSERT_TRUE(LoadTables(dir));
    CTable* table = Table("W");
    ASSERT_NE(table, nullptr);
    ExpectCases(*table);
    TableClusterExit();
}

// Enough keys that the slots fill and wrap: each finds its own item, a
// table set again forgets the old keys, and a freed one finds nothing.
TEST(TableLookup, ManyKeysEachFindTheirOwnItemUntilReplaced) {
    std::vector<std::string> lines;
    for (int i = 0; i < 5000; ++i) lines.push_back("#k" + std::to_string(i) + " v" + std::to_string(i));
    CTable table;
    bool hasColl = false;
    ASSERT_TRUE(table.SetTableEx("T", lines, false, hasColl));
    for (int i = 0; i < 5000; ++i) {
        CTableItem* item = nullptr;
        const std::string key = "#k" + std::to_string(i);
        ASSERT_TRUE(table.Lookup(key.c_str(), item)) << key;
        ASSERT_EQ(item->key, key);
        ASSERT_EQ(item->value, "v" + std::to_string(i));
    }
    ASSERT_TRUE(table.SetTableEx("T", kLines, false, hasColl));
    CTableItem* item = nullptr;
    EXPECT_FALSE(table.Lookup("#k1", item));
    ExpectCases(table);
    table.FreeTable();
    EXPECT_FALSE(table.Lookup("#Aa", item));
}

// A table file may hold a zero byte inside a key. The items are sorted and
// searched by byte comparison of C texts, which ends a key there, so such an
// item is found under the bytes before the zero, and of keys equal so far
// the first in the file's order is found, as for any other key.
TEST(TableLookup, AKeyHoldingAZeroByteIsFoundByItsBytesBeforeIt) {
    TableBlob blob;
    blob.filter = std::string(1, '\0');
    blob.items = {{std::string("#AB\0tail", 8), "zero"}, {"#AB", "plain"}, {std::string("#C\0", 3), "alone"},
                  {"#CD", "next"}};
    const std::string bytes = EncodeTableBlob(blob);
    CTable table;
    ASSERT_TRUE(table.SetTable("T", bytes.data(), bytes.size()));
    ExpectCases(table, {{"#AB", "zero"}, {"#C", "alone"}, {"#CD", "next"}, {"#ABtail", nullptr}, {"#", nullptr}});
}

}  // namespace
}  // namespace zel
