/*
 * Tests the count tables and the lists built from them: AddWord keys each entry by text and type
 * and sums repeated counts, ToWordList orders units by count and words by the bytes of their text
 * with a second list by identifier, MergeHash sums the group tables into one and maps each group's
 * entries to their merged identifiers, PruneWordList shortens the unit list only, and InitHash
 * sizes every table from the configuration and the number of groups.
 */
#include "qav/index/build/word_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "qav/index/build/add_word.h"
#include "qav/index/base/config.h"
#include "qav/index/format/unit_type.h"

namespace {

std::vector<std::string> Texts(const qav::CWordArray& words) {
    std::vector<std::string> texts;
    for (const qav::CWord& w : words) texts.push_back(w.text);
    return texts;
}

// "x" under two types makes two nodes; adding it again under the first type sums its count (1 + 3
// = 4) and keeps the identifier 0 it got on first insertion.
TEST(WordLists, AddWordKeepsTypesApart) {
    qav::CHashTable table(101);
    qav::AddWord(table, "x", 1, qav::UNIT_POS_L);
    qav::AddWord(table, "x", 2, qav::UNIT_POS_R);
    qav::CHashNode* again = qav::AddWord(table, "x", 3, qav::UNIT_POS_L);
    EXPECT_EQ(table.node_count(), 2u);
    EXPECT_EQ(again->count, 4u);
    EXPECT_EQ(again->id, 0);
    EXPECT_EQ(table.GetHashNode("x", qav::UNIT_POS_R)->id, 1);
}

// Mode 0 gives units by descending count and no identifier list; mode 1 gives words in byte order,
// where "|" (0x7C) follows every letter, plus a list in identifier order, identifiers being
// insertion order.
TEST(WordLists, UnitListByCountWordListByTextAndIdentifier) {
    qav::CHashTable units(7), words(7);
    for (auto [text, count] : {std::pair{"a_n|", 2}, {"|n_b", 5}, {"$NP_c", 1}})
        qav::AddWord(units, text, count, qav::UNIT_POS_R);
    for (const char* w : {"|", "zebra", "apple", "mango"}) qav::AddWord(words, w, 1, qav::UNIT_WORD);

    qav::CWordList unit_list, word_list;
    qav::ToWordList(units, unit_list, 0);
    qav::ToWordList(words, word_list, 1);
    EXPECT_EQ(Texts(unit_list.words), (std::vector<std::string>{"|n_b", "a_n|", "$NP_c"}));
    EXPECT_TRUE(unit_list.words_by_id.empty());
    EXPECT_EQ(Texts(word_list.words), (std::vector<std::string>{"apple", "mango", "zebra", "|"}));
    EXPECT_EQ(Texts(word_list.words_by_id), (std::vector<std::string>{"|", "zebra", "apple", "mango"}));
    for (size_t i = 0; i < word_list.words_by_id.size(); ++i) EXPECT_EQ(word_list.words_by_id[i].id, int(i));
    EXPECT_EQ(word_list.words[0].type, qav::UNIT_WORD);
}

TEST(WordLists, UnitsOfEqualCountKeepTheOrderTheirFilesAreLaidOutIn) {
    // The offset files hold the units' regions in list order, so units of
    // equal count must come as the sort of whole entries from the table's
    // walk put them: enough units past the sort's small runs, few counts.
    qav::CHashTable units(97);
    // Since 7919 and 1000 share no factor, the 600 texts are all different (u = 1 gives "|n_919"),
    // while counts fall in 1..5 (u = 1 gives 2), so each count is tied by about 120 units.
    for (int u = 0; u < 600; ++u)
        qav::AddWord(units, "|n_" + std::to_string(u * 7919 % 1000), 1 + u * 31 % 5, qav::UNIT_POS_R);
    qav::CWordArray expected;
    units.ForEachNode([&](const qav::CHashNode& node) {
        expected.push_back({std::string(node.name()), 0, 0, static_cast<int32_t>(node.count)});
    });
    std::sort(expected.begin(), expected.end(), qav::CmpWord_Count);

    qav::CWordList unit_list;
    qav::ToWordList(units, unit_list, 0);
    EXPECT_EQ(Texts(unit_list.words), Texts(expected));
}

TEST(WordLists, WordListInTheByteOrderOfTextsAndByIdentifier) {
    // Texts that are prefixes of others, and bytes above 0x7F, which sort
    // after every ASCII byte.
    qav::CHashTable words(31);
    for (int w = 0; w < 300; ++w) {
        // Stems are the GBK bytes B0 A1, "a" or nothing, then w % 4 copies of a letter and a
        // number; w = 8 has no stem and no letters and gives just "296".
        const std::string stem = w % 3 == 0 ? "\xB0\xA1" : w % 3 == 1 ? "a" : "";
        qav::AddWord(words, stem + std::string(static_cast<size_t>(w % 4), static_cast<char>('a' + w % 7)) +
                                std::to_string(w * 37 % 300), 1, qav::UNIT_WORD);
    }
    qav::CWordArray inTableOrder;
    words.ForEachNode([&](const qav::CHashNode& node) {
        qav::CWord entry;
        entry.text = std::string(node.name());
        entry.id = node.id;
        inTableOrder.push_back(entry);
    });
    qav::CWordArray byText = inTableOrder, byId = inTableOrder;
    std::sort(byText.begin(), byText.end(), qav::CmpWord_Word);
    std::sort(byId.begin(), byId.end(), qav::CmpWord_ID);

    qav::CWordList list;
    qav::ToWordList(words, list, 1);
    EXPECT_EQ(Texts(list.words), Texts(byText));
    EXPECT_EQ(Texts(list.words_by_id), Texts(byId));
    // A text of digits alone sorts first, and one led by byte 0xB0 sorts last.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(list.words.front().text[0])));
    EXPECT_EQ(list.words.back().text.substr(0, 2), "\xB0\xA1");
}

TEST(WordLists, MergeAddsCountsInGroupOrder) {
    qav::CountTable a(5), b(5);
    qav::CHashTable merged(5);
    a.Add("x", qav::UNIT_WORD, 2);
    b.Add("y", qav::UNIT_WORD, 1);
    b.Add("x", qav::UNIT_WORD, 3);
    b.Add("x", qav::UNIT_ML, 1);  // a known text in another type is an entry of its own
    // The result has one vector per group, each entry in the order it was added to that group,
    // holding its merged identifier; counts of the same text and type are summed (2 + 3 = 5).
    const std::vector<std::vector<int32_t>> ids = qav::MergeHash(merged, {&a, &b});
    EXPECT_EQ(merged.GetHashNode("x", qav::UNIT_WORD)->count, 5u);
    // Each group entry, by the place it was added at, leads to its merged identifier.
    const auto id = [&](const char* text, int32_t type) { return merged.GetHashNode(text, type)->id; };
    const std::vector<std::vector<int32_t>> expected = {
        {id("x", qav::UNIT_WORD)}, {id("y", qav::UNIT_WORD), id("x", qav::UNIT_WORD), id("x", qav::UNIT_ML)}};
    EXPECT_EQ(ids, expected);
    EXPECT_NE(id("x", qav::UNIT_WORD), id("x", qav::UNIT_ML));
}

TEST(WordLists, PruningCutsUnitsOnly) {
    qav::CWordList units, words;
    for (int count : {9, 7, 3, 3, 1}) {
        qav::CWord w;
        w.text = "u" + std::to_string(count);
        w.count = count;
        units.words.push_back(w);
    }
    // The word list starts with the same five entries and must keep all of them.
    words.words = words.words_by_id = units.words;

    testing::internal::CaptureStdout();
    EXPECT_TRUE(qav::PruneWordList(units, words, 3));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log,
              "WordList size: U=5, W=5\n"
              "  WordList_U pruned: 5 -> 3  (freq threshold >= 3, removed 2 entries)\n"
              "  WordList pruning done. U=3, W=5\n");
    EXPECT_EQ(Texts(units.words), (std::vector<std::string>{"u9", "u7", "u3"}));
    EXPECT_EQ(words.length(), 5);

    // Pruning again at the same threshold changes nothing and logs only the size line.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(qav::PruneWordList(units, words, 3));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WordList size: U=3, W=5\n");
}

// A unit hash size of 0 gives 1,048,576 buckets; with four groups each group word table gets a
// quarter of 300,000, raised to 102,400, while one group gets the whole 300,000.
TEST(WordLists, HashSizesFromTheConfiguration) {
    qav::CConfig config;
    config.m_SizeInfo.HashSize_IdxUnit = 0;
    config.m_SizeInfo.HashSize_WordList = 300000;
    qav::CountTables tables;
    tables.InitHash(config, 4);
    EXPECT_EQ(tables.units.bucket_count(), 1048576u);
    EXPECT_EQ(tables.words.bucket_count(), 300000u);
    ASSERT_EQ(tables.group_words.size(), 4u);
    EXPECT_EQ(tables.group_words[0]->bucket_count(), 102400u);  // 75,000 raised to the floor
    EXPECT_EQ(tables.group_units[3]->bucket_count(), 1048576u);
    tables.InitHash(config, 1);
    EXPECT_EQ(tables.group_words[0]->bucket_count(), 300000u);
}

}  // namespace
