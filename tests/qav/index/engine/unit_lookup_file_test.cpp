// The unit lookup file a build writes beside the unit index: a start reads
// its table from it only when it is whole and was made from that unit index;
// otherwise the start says so and makes the table from the unit index, with
// the same answers.
#include "qav/index/engine/unit_lookup_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qav/index/build/unit_index_stage.h"
#include "qav/index/engine/unit_table.h"
#include "qav/index/format/index_manifest.h"
#include "qav/index/format/unit_index_file.h"
#include "support/test_support.h"

namespace {

// Where the header keeps its numbers.
constexpr size_t kVersionAt = 8;
// Byte offsets of header fields the damage cases rewrite; the items start at kItemsAt, one
// uint32_t per unit follows them, and name slots run from there to the end of the file.
constexpr size_t kItemCountAt = 12;
constexpr size_t kUnitCountAt = 16;
constexpr size_t kSlotCountAt = 20;
constexpr size_t kItemsAt = 40;

// memcpy reads and writes at any alignment, in the host's byte order.
void PutU32(std::string& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, sizeof value); }
uint32_t GetU32(const std::string& bytes, size_t at) {
    uint32_t value;
    std::memcpy(&value, &bytes[at], sizeof value);
    return value;
}

// What a table answers for every name of the index: each node's type, count,
// place and children's names.
std::string Answers(const qav::UnitTable& table, const std::vector<std::string>& names) {
    // Walks every node of each name through NextOfSameName, so one string comparison covers whole
    // tables, duplicates included.
    std::string answers;
    for (const std::string& name : names) {
        for (const qav::CHashNode* node = table.GetHashNode(name); node; node = table.NextOfSameName(node)) {
            answers += name + " " + std::to_string(node->type) + " " + std::to_string(node->count) + " " +
                       std::to_string(node->offset) + " " + std::to_string(node->file_no) + " [";
            // A child naming no unit prints as "-", as "absent" under "u3" does.
            for (const qav::CHashNode* child : node->children()) answers += child ? std::string(child->name()) : "-";
            answers += "]\n";
        }
    }
    return answers;
}

TEST(UnitLookupFile, ADamagedOrMismatchedFileIsLeftForTheUnitIndex) {
    qztest::TempDir dir;
    const std::string path = dir.file("Unit");
    qav::UnitIndex index;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        // Names u0 to u9 occur twice, at i and i + 30, which share parity and so type; offsets are
        // 8 * i and counts 1 + i.
        index.units.push_back({"u" + std::to_string(i % 30), 8 * i, 1 + i, 3 + i % 2, 0});
        names.push_back(index.units.back().name);
    }
    // "u3" shares a name with a unit, "absent" names nothing and "all" lists itself as a child.
    index.complex_units = {{"u3", {"u1", "u2", "absent"}}, {"all", {"u5", "all", "u7"}}};
    names.push_back("all");
    ASSERT_TRUE(qav::WriteUnitIndexFile(path, path, index));
    ASSERT_TRUE(qav::WriteUnitLookup(path));
    const std::string lookupPath = qav::UnitLookupPath(path);
    const std::string intact = qztest::ReadFile(lookupPath);

    qav::ManifestEntry listed;
    ASSERT_TRUE(qav::DigestFile(path, listed));
    qav::UnitTableSource source(path);
    // One offset file of 1 GiB, larger than any unit's records here.
    source.offset_sizes = {int64_t{1} << 30};
    qav::UnitTable table;
    ASSERT_TRUE(table.Load(source));
    ASSERT_FALSE(table.from_lookup());
    // Loaded without a lookup path, the table is made from the unit index; its answers are the
    // reference for every later load.
    const std::string expected = Answers(table, names);
    source.lookup = lookupPath;
    // The lookup is used only when this size and digest match the unit index it was made from.
    source.unit_identity = {static_cast<uint64_t>(listed.size), listed.digest};
    ASSERT_TRUE(table.Load(source));
    ASSERT_TRUE(table.from_lookup());
    EXPECT_EQ(expected, Answers(table, names));

    const uint32_t items = GetU32(intact, kItemCountAt);
    // The unit array begins right after the last item.
    const size_t unitsAt = kItemsAt + size_t{items} * sizeof(qav::UnitTableItem);
    struct Damage {
        const char* name;
        std::function<void(std::string& bytes, qav::UnitIndexIdentity& identity)> apply;
        const char* why;
    };
    // Each case damages either the file's bytes or the identity the start vouches for, and names
    // the reason the warning must give.
    const Damage damages[] = {
        {"cut", [](std::string& b, auto&) { b.pop_back(); }, "is damaged"},
        {"appended to", [](std::string& b, auto&) { b += "appended"; }, "is damaged"},
        {"emptied", [](std::string& b, auto&) { b.clear(); }, "is not a lookup file of this version"},
        {"magic", [](std::string& b, auto&) { b[3] ^= 0x20; }, "is not a lookup file of this version"},
        {"version", [](std::string& b, auto&) { PutU32(b, kVersionAt, 2); }, "is not a lookup file of this version"},
        {"item count", [](std::string& b, auto&) { PutU32(b, kItemCountAt, GetU32(b, kItemCountAt) - 1); },
         "is damaged"},
        {"slots short of a power of two",
         [](std::string& b, auto&) {
             // The file is cut by 8 bytes along with the slot count, so its length still agrees
             // and only the power-of-two rule can reject it.
             PutU32(b, kSlotCountAt, GetU32(b, kSlotCountAt) - 1);
             b.resize(b.size() - 8);
         },
         "is damaged"},
        {"another unit index's size", [](std::string&, auto& id) { ++id.size; }, "was made from another unit index"},
        {"another unit index's digest", [](std::string&, auto& id) { id.digest ^= 1; },
         "was made from another unit index"},
        {"a unit's item outside the items", [&](std::string& b, auto&) { PutU32(b, unitsAt + 4, items); },
         "does not fit the unit index"},
    };
    for (const Damage& damage : damages) {
        // Each case starts from the intact bytes and a copy of source, so one case's damage never
        // reaches the next.
        std::string bytes = intact;
        qav::UnitTableSource damaged = source;
        damage.apply(bytes, damaged.unit_identity);
        qztest::WriteFile(lookupPath, bytes);
        testing::internal::CaptureStdout();
        // A rejected lookup file does not fail the load: the table falls back to the unit index,
        // logs why on stdout and answers the same.
        ASSERT_TRUE(table.Load(damaged)) << damage.name;
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(table.from_lookup()) << damage.name;
        EXPECT_NE(std::string::npos, log.find("Warning: unit lookup file " + lookupPath + " " + damage.why))
            << damage.name << "\n"
            << log;
        EXPECT_EQ(expected, Answers(table, names)) << damage.name;
    }

    // Places outside the items, which no build writes, are checked where a
    // look-up reads them: they name nothing.
    std::string bytes = intact;
    // Slots begin after one uint32_t per unit, counted from the header.
    const size_t slotsAt = unitsAt + sizeof(uint32_t) * GetU32(intact, kUnitCountAt);
    // Sets the second word of every item and every slot to items + 5, past every item, while the
    // header and length stay intact so the file is still accepted.
    for (size_t at = kItemsAt + 4; at < unitsAt; at += sizeof(qav::UnitTableItem)) PutU32(bytes, at, items + 5);
    for (size_t at = slotsAt + 4; at < bytes.size(); at += sizeof(qav::NameSlot)) PutU32(bytes, at, items + 5);
    qztest::WriteFile(lookupPath, bytes);
    ASSERT_TRUE(table.Load(source));
    EXPECT_TRUE(table.from_lookup());
    for (const std::string& name : names) EXPECT_EQ(nullptr, table.GetHashNode(name)) << name;
}

}  // namespace
