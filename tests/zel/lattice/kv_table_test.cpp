#include "zel/lattice/kv_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zel {
namespace {

std::vector<std::string> Values(const CKVTable& table, const char* key) {
    std::vector<std::string> values;
    int n = -1;
    table.GetKVs(key, values, n);
    values.resize(static_cast<size_t>(n));
    return values;
}

TEST(KVTable, HashPlacesKeysAsSignedBytes) {
    EXPECT_EQ(KVHash("\xB0"), 0xFFFFFFB0u);
    EXPECT_EQ(KVHash("\xB0") % 2048u, 1968u);
    EXPECT_EQ(KVHash("Word") % 256u, 78u);
}

TEST(KVTable, ValuesAreDistinctInFirstAddedOrder) {
    CKVTable table;
    EXPECT_FALSE(table.find("K", "*"));
    table.Insert2KVEx("K", "a");
    table.Insert2KVEx("K", "b");
    table.Insert2KVEx("K", "a");
    EXPECT_EQ(Values(table, "K"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(table.BucketCount(), 256);
    EXPECT_TRUE(table.find("K", "*"));
    EXPECT_TRUE(table.find("K", "b"));
    EXPECT_FALSE(table.find("K", "c"));
    EXPECT_FALSE(table.find("L", "*"));

    // A repeated value keeps its first weight.
    table.Insert2KV("W", "x", 5);
    table.Insert2KV("W", "x", 9);
    std::vector<std::pair<std::string, int>> weighted;
    int n = 0;
    table.GetKVs("W", weighted, n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(weighted[0], (std::pair<std::string, int>{"x", 5}));
}

// Whether a key or a stored "*" is there answers alike for a table of a few
// keys, found by a scan, and for one with chains.
TEST(KVTable, KeyOrStoredStarHolds) {
    for (const int keys : {2, 40}) {
        CKVTable table;
        for (int k = 0; k < keys; ++k) table.insert(("k" + std::to_string(k)).c_str());
        EXPECT_FALSE(table.HoldsOrAny("x")) << keys;
        EXPECT_TRUE(table.HoldsOrAny("k1")) << keys;
        EXPECT_FALSE(table.HoldsOrAny("k")) << keys;
        table.insert("*");
        EXPECT_TRUE(table.HoldsOrAny("x")) << keys;
        table.Clear();
        EXPECT_FALSE(table.HoldsOrAny("*")) << keys;
    }
    EXPECT_FALSE(CKVTable().HoldsOrAny("x"));
}

// A key whose hash the caller keeps finds what the key finds, for a table
// of a few keys (a scan) and one with chains, where an integer record of
// the same name is no value key.
TEST(KVTable, KeyHashedByTheCallerFindsAsTheKey) {
    for (const int keys : {2, 40}) {
        CKVTable table;
        for (int k = 0; k < keys; ++k) table.Insert2KVEx(("k" + std::to_string(k)).c_str(), "(1,0)");
        table.insert("n");
        const struct {
            const char* key;
            const char* value;
        } asked[] = {{"k1", "(1,0)"}, {"k1", "(2,0)"}, {"k1", "*"}, {"x", "*"}, {"n", "*"}, {"k", "(1,0)"}};
        for (const auto& [key, value] : asked)
            EXPECT_EQ(table.find(key, KVHash(key), value), table.find(key, value)) << keys << ' ' << key << ' ' << value;
        EXPECT_TRUE(table.find("k1", KVHash("k1"), "(1,0)")) << keys;
        EXPECT_FALSE(table.find("n", KVHash("n"), "*")) << keys;
        // Sets are found or made by the hashed key as by the key.
        EXPECT_EQ(&table.ValueSet("k1", KVHash("k1")), table.ValueSetOf("k1")) << keys;
        CKVTable& made = table.ValueSet("new", KVHash("new"));
        EXPECT_EQ(&made, table.ValueSetOf("new")) << keys;
        EXPECT_EQ(&made, &table.ValueSet("new")) << keys;
        EXPECT_EQ(table.ValueSetOf("n"), nullptr) << keys;
    }
    EXPECT_FALSE(CKVTable().find("k1", KVHash("k1"), "*"));
    // A key too long for its field is cut, whatever hash it came with.
    CKVTable table;
    const std::string key(20000, 'k');
    CKVTable& cut = table.ValueSet(key, KVHash(key));
    EXPECT_EQ(&cut, table.ValueSetOf(key.substr(0, 10239)));
    EXPECT_EQ(&cut, &table.ValueSet(key));
}

TEST(KVTable, ClearEmptiesAndReusesRecords) {
    CKVTable table;
    table.New_Table(2048);
    table.Insert2KVEx("K", "a");
    table.insert("I", 7);
    table.Insert_Table("R", "text");
    std::vector<std::string> buffer;
    int n = 0;
    table.GetKVs("K", buffer, n);
    ASSERT_EQ(n, 1);

    table.Clear();
    EXPECT_EQ(table.size(), 0);
    EXPECT_FALSE(table.find("K", "*"));
    EXPECT_FALSE(table.find("I"));
    CRelationItem* item = nullptr;
    EXPECT_FALSE(table.Lookup_Table("R", item));
    table.GetKVs("K", buffer, n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(buffer[0], "a");  // stale entry left in place

    // Refilled: the spare record and value set come back, emptied.
    table.Insert2KVEx("Other", "z");
    EXPECT_EQ(Values(table, "Other"), (std::vector<std::string>{"z"}));
    EXPECT_FALSE(table.find("K", "*"));
    EXPECT_EQ(table.BucketCount(), 2048);
}

// Keys appended without a look-up are found by their text before and
// after an insertion, in a table emptied and refilled as well.
TEST(KVTable, AppendedKeysAreFoundByText) {
    CKVTable table;
    for (int round = 0; round < 2; ++round) {
        table.Clear();
        std::vector<std::string> keys;
        for (int k = 0; k < 40; ++k) keys.push_back("(" + std::to_string(k + round) + ",1)");
        for (const std::string& key : keys) table.AppendAbsent(key);
        EXPECT_TRUE(table.AllAppended());
        for (const std::string& key : keys) EXPECT_TRUE(table.find(key.c_str())) << key;
        EXPECT_FALSE(table.find("(99,1)"));
        table.insert("(99,1)");
        EXPECT_FALSE(table.AllAppended());
        for (const std::string& key : keys) EXPECT_TRUE(table.find(key.c_str())) << key;
        EXPECT_TRUE(table.find("(99,1)"));
        EXPECT_TRUE(table.HoldsOrAny("(3,1)"));
        EXPECT_EQ(table.size(), 41);
    }
}

// A table emptied after it grew wide chains, whether it keeps them (Clear)
// or starts again from a scan (Renew), finds every key it is refilled with,
// few or many, and none it lost.
TEST(KVTable, EmptiedTableFindsWhatItIsRefilledWith) {
    const std::pair<const char*, void (CKVTable::*)()> emptyings[] = {{"Clear", &CKVTable::Clear},
                                                                      {"Renew", &CKVTable::Renew}};
    for (const auto& [name, empty] : emptyings) {
        for (const int refill : {3, 9, 40, 300}) {
            CKVTable table;
            table.New_Table(1024);
            for (int k = 0; k < 300; ++k) table.insert(("old" + std::to_string(k)).c_str(), k);
            (table.*empty)();
            for (int k = 0; k < refill; ++k) {
                table.insert(("new" + std::to_string(k)).c_str(), k);
                table.Insert2KVEx(("set" + std::to_string(k)).c_str(), "v");
            }
            EXPECT_EQ(table.size(), refill) << name << " " << refill;
            for (int k = 0; k < refill; ++k) {
                int value = -1;
                EXPECT_TRUE(table.find(("new" + std::to_string(k)).c_str(), value)) << name << " " << refill << " " << k;
                EXPECT_EQ(value, k) << name << " " << refill;
                EXPECT_TRUE(table.find(("set" + std::to_string(k)).c_str(), "v")) << name << " " << refill << " " << k;
            }
            EXPECT_FALSE(table.find("old1")) << name << " " << refill;
            EXPECT_FALSE(table.find(("new" + std::to_string(refill)).c_str())) << name << " " << refill;
        }
    }
}

TEST(KVTable, StoresShareBucketsWithoutMixingUp) {
    CKVTable table;
    table.New_Table(1);  // every key in one chain
    table.Insert2KVEx("Key", "v");
    table.insert("Key", 3);
    table.Update_Table("Key", 1.5f, "A=1");
    int value = 0;
    EXPECT_TRUE(table.find("Key", value));
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(table.find("Key", "v"));
    CRelationItem* item = nullptr;
    ASSERT_TRUE(table.Lookup_Table("Key", item));
    EXPECT_EQ(item->text, "A=1");
    EXPECT_FLOAT_EQ(item->score, 1.5f);
}

TEST(KVTable, RelationUpdateAddsScoreAndWholeNewItems) {
    CKVTable table;
    table.New_Table(2048);
    table.Update_Table("(3,1)(5,2)SBV", 2, "A=12");
    table.Update_Table("(3,1)(5,2)SBV", 3, "A=1");
    table.Update_Table("(3,1)(5,2)SBV", 0, "A=12");
    table.Update_Table("(3,1)(5,2)SBV", 0, "");
    CRelationItem* item = nullptr;
    ASSERT_TRUE(table.Lookup_Table("(3,1)(5,2)SBV", item));
    EXPECT_FLOAT_EQ(item->score, 5);
    EXPECT_EQ(item->text, "A=12 A=1");

    // The text stops growing at 51,199 bytes; the score still changes.
    table.Insert_Table("long", std::string(51190, 'x').c_str());
    table.Update_Table("long", 1, "B=123456789");
    ASSERT_TRUE(table.Lookup_Table("long", item));
    EXPECT_EQ(item->text.size(), 51190u);
    EXPECT_FLOAT_EQ(item->score, 1);
}

TEST(KVTable, LongKeysAreCutInACopy) {
    CKVTable table;
    const std::string key(20000, 'k');
    table.Insert2KVEx(key.c_str(), "v");
    EXPECT_EQ(key.size(), 20000u);
    EXPECT_TRUE(table.find(key.substr(0, 10239).c_str(), "v"));
    EXPECT_FALSE(table.find(key.c_str(), "v"));

    table.Update_Table(key.c_str(), 1, "t");
    CRelationItem* item = nullptr;
    EXPECT_TRUE(table.Lookup_Table(key.substr(0, 1023).c_str(), item));
}

TEST(KVTable, CopyIsIndependent) {
    auto source = std::make_unique<CKVTable>();
    source->Insert2KVEx("K", "a");
    source->insert("I", 4);
    CKVTable copy(*source);
    source.reset();
    EXPECT_EQ(Values(copy, "K"), (std::vector<std::string>{"a"}));
    copy.Insert2KVEx("K", "b");
    EXPECT_EQ(Values(copy, "K"), (std::vector<std::string>{"a", "b"}));
    int value = 0;
    EXPECT_TRUE(copy.find("I", value));
    EXPECT_EQ(value, 4);
}

}  // namespace
}  // namespace zel
