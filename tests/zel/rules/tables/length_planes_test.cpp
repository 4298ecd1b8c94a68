// Word-length records beside the tables' nibble tables: 16-bit tables of
// table items and the byte planes with their file.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "zel/rules/tables/length_planes.h"
#include "zel/rules/tables/table.h"

namespace zel {
namespace {

using qztest::Gbk;

uint32_t Ordinal(const std::string& utf8) { return GetHZNo(Gbk(utf8)); }

CTableItem Item(const std::string& utf8) {
    CTableItem item;
    item.key = Gbk(utf8);
    return item;
}

TEST(LengthTables, ShortEntriesKeepLengthsPastFifteen) {
    // Sixteen characters: the nibble tables would keep 15.
    const CTableItem item = Item("中国人民银行北京分行营业部门第一支行");
    std::vector<uint16_t> begin(kLastHZ, 0), end(kLastHZ, 0);
    CTable::SetHZInfoEx_SHORT(item, begin, false);
    CTable::SetHZInfoEx_SHORT(item, end, true);
    const uint16_t length = static_cast<uint16_t>(item.key.size() / 2);
    ASSERT_GT(length, 15);
    EXPECT_EQ(begin[Ordinal("中")], length);        // low byte: first character
    EXPECT_EQ(begin[Ordinal("国")], length << 8);   // high byte: second character
    EXPECT_EQ(end[Ordinal("行")] & 0xFF, length);   // last character
    EXPECT_EQ(end[Ordinal("支")], length << 8);     // second-to-last character

    // A one-character key raises the low byte to 1; a longer key wins.
    std::vector<uint16_t> table(kLastHZ, 0);
    SetHZInfo(Item("人"), table, false);
    EXPECT_EQ(table[Ordinal("人")], 1);
    SetHZInfo(Item("人民"), table, false);
    EXPECT_EQ(table[Ordinal("人")], 2);
    EXPECT_EQ(table[Ordinal("民")], 2 << 8);
}

size_t CharEntry(int plane, const std::string& gbk) {
    return plane * kCharPlaneSize + (static_cast<size_t>(static_cast<unsigned char>(gbk[0])) << 8 |
                                     static_cast<unsigned char>(gbk[1]));
}

size_t PairEntry(const std::string& a, const std::string& b) {
    return kCharPlanes * kCharPlaneSize + static_cast<size_t>(Ordinal(a)) * kHZNumTotal + Ordinal(b);
}

TEST(LengthPlanes, RecordTheLongestWordAtEachPlace) {
    std::vector<uint8_t> begin(kLengthBufferSize, 0), end(kLengthBufferSize, 0);
    for (const char* word : {"北京大学生", "北京", "大学"}) {
        SetHZInfo(Gbk(word), begin, false);
        SetHZInfo(Gbk(word), end, true);
    }
    struct Case {
        const std::vector<uint8_t>* buffer;
        size_t entry;
        int length;
    };
    const Case cases[] = {
        {&begin, CharEntry(0, Gbk("北")), 5},  // first character of the longest word
        {&begin, CharEntry(0, Gbk("大")), 2},  // "大学"
        {&begin, CharEntry(2, Gbk("大")), 5},  // third character of "北京大学生"
        {&begin, CharEntry(3, Gbk("学")), 5},
        {&begin, CharEntry(1, Gbk("学")), 2},
        {&begin, PairEntry("北", "京"), 5},
        {&begin, PairEntry("大", "学"), 3},    // the rest of "北京大学生" after "北京"
        {&end, CharEntry(0, Gbk("生")), 5},
        {&end, CharEntry(0, Gbk("京")), 2},
        {&end, PairEntry("生", "学"), 5},
        {&end, PairEntry("大", "京"), 3},
        {&end, CharEntry(0, Gbk("北")), 0},    // never a last character
    };
    for (const Case& c : cases) EXPECT_EQ((*c.buffer)[c.entry], c.length) << c.entry;

    // A word with a one-byte character among its first four changes no plane.
    std::vector<uint8_t> mixed(kLengthBufferSize, 0);
    SetFirstPart(Gbk("中a国人"), mixed, false);
    EXPECT_EQ(mixed[CharEntry(0, Gbk("中"))], 0);
    // A buffer of another size is left alone.
    std::vector<uint8_t> small(16, 0);
    SetHZInfo(Gbk("北京"), small, false);
    EXPECT_EQ(small, std::vector<uint8_t>(16, 0));
}

TEST(LengthPlanes, FileHoldsTheCountAndBothBuffers) {
    qztest::TempDir dir;
    const std::vector<uint8_t> one = {1, 2, 3, 4}, two = {9, 8, 7, 6};
    ASSERT_TRUE(Write2File(dir.file("planes.dat"), one, two, 3));
    EXPECT_EQ(qztest::ReadFile(dir.file("planes.dat")), std::string("\x03\0\0\0\x01\x02\x03\x09\x08\x07", 10));
    EXPECT_FALSE(Write2File(dir.file("planes2.dat"), one, two, 5));  // more than a buffer holds
    EXPECT_FALSE(Write2File(dir.file("no/such/folder/planes.dat"), one, two, 1));
}

}  // namespace
}  // namespace zel
