/*
 * Tests how AddNewUnit places units on a ten-column lattice. It covers where a word starts given
 * how many columns its characters take, how a word is linked as a successor, reused, typed by its
 * kind, and tied to an enclosing chunk, and how attribute texts go to fields, the unit's own table
 * and the lattice index. Other tests cover UnitIdText formatting, tables shared by plainly tagged
 * words, the limit on numbered index keys, Reduce over a match path, IsSegment, and dictionary
 * segmentation when no dictionary is loaded. SetUp gives each test a freshly built lattice.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "zel/lattice/index_key_ids.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/unit_values.h"

namespace zel {
namespace {

using qztest::Gbk;

// A built lattice of ten full-width letters "ABCDEFGHIJ".
class Units : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lattice.LatticeBuild("ABCDEFGHIJ")); }

    // Dereferences without a check, so idText must name an existing unit.
    CUnit& Unit(const std::string& idText) { return *lattice.GetLatticeUnit(idText.c_str()); }
    int Count(int c) const { return lattice.columns[static_cast<size_t>(c)].unitCount; }

    // Only the first nextCount entries of next are live successors.
    std::vector<UnitId> Successors(int c) const {
        const CCandidate& col = lattice.columns[static_cast<size_t>(c)];
        return {col.next.begin(), col.next.begin() + col.nextCount};
    }

    CLattice lattice;
};

TEST(UnitIdTexts, ColumnAndIndexInBrackets) {
    const std::pair<UnitId, const char*> cases[] = {
        {{0, 0}, "(0,0)"},          {{12, 3}, "(12,3)"},
        {{-1, -1}, "(-1,-1)"},      {{4, -20}, "(4,-20)"},
        {{2147483647, -2147483647 - 1}, "(2147483647,-2147483648)"},
    };
    for (const auto& [id, text] : cases) EXPECT_EQ(UnitIdText(id), text);
}

TEST_F(Units, WordIsPlacedLinkedAndReused) {
    std::string id;
    // ＥＦ ends at column 5 and spans two characters. That gives the id (5,2), From 4, and edge
    // characters (4,1) and (5,1).
    ASSERT_TRUE(lattice.AddNewUnit(5, Gbk("ＥＦ").c_str(), kUnitWord, id, -1, false, ""));
    EXPECT_EQ(id, "(5,2)");
    CUnit& word = Unit(id);
    EXPECT_EQ(word.From, 4);
    EXPECT_EQ(word.To, 5);
    EXPECT_EQ(word.HeadWord, Gbk("ＥＦ"));
    EXPECT_EQ(word.ULeftChar, "(4,1)");
    EXPECT_EQ(word.URightChar, "(5,1)");
    EXPECT_EQ(word.UChunk, "");
    EXPECT_EQ(Values(word, "Type"), std::vector<std::string>{"Word"});
    // Column 3 now leads both to its character (4,1) and to the new word.
    EXPECT_EQ(Successors(3), (std::vector<UnitId>{{4, 1}, {5, 2}}));
    EXPECT_TRUE(lattice.keyValues->IsKV2Unit("Type", "Word", "(5,2)"));

    std::string again;
    // With reuse the existing word is returned. Column 5 holds 3 units: the 2 it was built with
    // plus this word, so nothing was added.
    ASSERT_TRUE(lattice.AddNewUnit(5, Gbk("ＥＦ").c_str(), kUnitWord, again, -1, true, ""));
    EXPECT_EQ(again, id);
    EXPECT_EQ(Count(5), 3);

    // Three characters ending at column 5 give index 3 and From 3. The new word is appended to
    // column 2's successors.
    ASSERT_TRUE(lattice.AddNewUnit(5, Gbk("ＤＥＦ").c_str(), kUnitWord, id, -1, false, ""));
    EXPECT_EQ(id, "(5,3)");
    EXPECT_EQ(Unit(id).From, 3);
    EXPECT_EQ(Successors(2).back(), UnitId(5, 3));
}

// A phrase, and a word reused as a phrase, hold their type in their own
// table and in the index, beside a type their attribute text gave.
TEST_F(Units, PhraseTypesAreInTheTableAndTheIndex) {
    std::string id;
    // The type from the attribute text comes first, then Phrase from the kind.
    ASSERT_TRUE(lattice.AddNewUnit(5, Gbk("ＥＦ").c_str(), kUnitPhrase, id, -1, false, "Type=Own"));
    EXPECT_EQ(Values(Unit(id), "Type"), (std::vector<std::string>{"Own", "Phrase"}));
    EXPECT_TRUE(lattice.keyValues->IsKV2Unit("Type", "Phrase", id.c_str()));
    EXPECT_TRUE(lattice.keyValues->IsKV2Unit("Type", "Own", id.c_str()));
    EXPECT_FALSE(lattice.keyValues->IsKV2Unit("Type", "Word", id.c_str()));

    std::string word, again;
    ASSERT_TRUE(lattice.AddNewUnit(3, Gbk("Ｄ").c_str(), kUnitWord, word, -1, false, ""));
    // Reusing the word as a phrase appends Phrase after Word and files the unit under both.
    ASSERT_TRUE(lattice.AddNewUnit(3, Gbk("Ｄ").c_str(), kUnitPhrase, again, -1, true, "POS=n"));
    EXPECT_EQ(again, word);
    EXPECT_EQ(Values(Unit(word), "Type"), (std::vector<std::string>{"Word", "Phrase"}));
    EXPECT_TRUE(lattice.keyValues->IsKV2Unit("Type", "Word", word.c_str()));
    EXPECT_TRUE(lattice.keyValues->IsKV2Unit("Type", "Phrase", word.c_str()));
    EXPECT_TRUE(lattice.IndexNamesHoldersOf("Type"));
}

TEST_F(Units, RefusedOrEmptyRequests) {
    std::string id = "unchanged";
    // Valid columns are 0 to 9, so 10 and -1 are refused, and id is cleared to "".
    EXPECT_FALSE(lattice.AddNewUnit(10, "x", kUnitWord, id, -1, false, ""));
    EXPECT_FALSE(lattice.AddNewUnit(-1, "x", kUnitWord, id, -1, false, ""));
    EXPECT_EQ(id, "");
    id = "unchanged";
    // With reuse and the attribute text "NONE", true is returned, but id is untouched and column 5
    // keeps its two units.
    EXPECT_TRUE(lattice.AddNewUnit(5, Gbk("ＥＦ").c_str(), kUnitWord, id, -1, true, "NONE"));
    EXPECT_EQ(id, "unchanged");
    EXPECT_EQ(Count(5), 2);

    // An empty word still makes a unit. It is typed NONE, has From -1, and is not added to column
    // 4's successors.
    ASSERT_TRUE(lattice.AddNewUnit(5, "", kUnitWord, id, -1, false, ""));
    CUnit& empty = Unit(id);
    EXPECT_EQ(Values(empty, "Type"), std::vector<std::string>{"NONE"});
    EXPECT_EQ(empty.From, -1);
    EXPECT_EQ(Successors(4).size(), 1u);
}

TEST_F(Units, WordLongerThanItsColumnsStartsAtTheFirstColumn) {
    std::string id;
    // Four characters ending at column 1 would start at -2, so From is held to 0.
    ASSERT_TRUE(lattice.AddNewUnit(1, Gbk("ＡＢＣＤ").c_str(), kUnitWord, id, -1, false, ""));
    EXPECT_EQ(Unit(id).From, 0);
    EXPECT_EQ(Unit(id).ULeftChar, "(0,1)");
    // A chunk records its id in the chunkUnitId of the columns it covers, here column 0.
    ASSERT_TRUE(lattice.AddNewUnit(1, Gbk("ＸＡＢＣ").c_str(), kUnitChunk, id, -1, false, ""));
    EXPECT_EQ(lattice.columns[0].chunkUnitId, id);
}

TEST_F(Units, WordStartsWhereItsCharactersTakeColumns) {
    // The sentence's columns hold full-width forms; a host may name a word
    // by its ASCII form, and each of its characters still takes a column.
    const std::pair<std::string, int> cases[] = {
        {"EF", 4}, {"ef", 4}, {"E F", 4}, {Gbk("Ｅ") + "F", 4}, {"F", 5}, {" ", 5}, {"DEF", 3},
    };
    for (const auto& [word, from] : cases) {
        std::string id;
        ASSERT_TRUE(lattice.AddNewUnit(5, word.c_str(), kUnitWord, id, -1, false, "")) << word;
        EXPECT_EQ(Unit(id).From, from) << word;
        EXPECT_EQ(Unit(id).To, 5) << word;
    }
}

TEST_F(Units, KindsGiveTheirTypes) {
    struct Case {
        int kind, stored;
        const char* type;
    } cases[] = {{kUnitReChunk, kUnitWord, "Word"}, {kUnitPhrase, kUnitPhrase, "Phrase"}, {kUnitChar, kUnitChar, "Phrase"}};
    int c = 1;
    for (const Case& k : cases) {
        std::string id;
        ASSERT_TRUE(lattice.AddNewUnit(c, Gbk("ＡＢ").c_str(), k.kind, id, 7, false, ""));
        EXPECT_EQ(Unit(id).UnitType, k.stored) << k.kind;
        EXPECT_EQ(Unit(id).nodeNo, 7);
        EXPECT_EQ(Values(Unit(id), "Type"), std::vector<std::string>{k.type}) << k.kind;
        ++c;
    }
}

TEST_F(Units, ChunksNumberTheirColumnsAndPassOnTheirGroups) {
    std::string chunkId, inside, across;
    // ＣＤＥ ending at column 4 covers columns 2 to 4. As the first chunk its number is 0.
    ASSERT_TRUE(lattice.AddNewUnit(4, Gbk("ＣＤＥ").c_str(), kUnitChunk, chunkId, -1, false, "GroupID=g1 GroupID=g2"));
    for (int c = 2; c <= 4; ++c) {
        EXPECT_EQ(lattice.columns[static_cast<size_t>(c)].chunkNo, 0) << c;
        EXPECT_EQ(lattice.columns[static_cast<size_t>(c)].chunkUnitId, chunkId) << c;
    }
    EXPECT_EQ(Unit(chunkId).UChunk, chunkId);
    EXPECT_EQ(Unit(chunkId).ChunkID, 0);
    // ＤＥ lies inside the chunk, so it takes the chunk's id, its number and both GroupID values.
    ASSERT_TRUE(lattice.AddNewUnit(4, Gbk("ＤＥ").c_str(), kUnitWord, inside, -1, false, ""));
    EXPECT_EQ(Unit(inside).UChunk, chunkId);
    EXPECT_EQ(Unit(inside).ChunkID, 0);
    EXPECT_EQ(Values(Unit(inside), "GroupID"), (std::vector<std::string>{"g1", "g2"}));
    // ＢＣ spans columns 1 and 2 and so crosses the chunk's start. It gets no chunk (its UChunk is
    // "(-1,-1)") and no groups.
    ASSERT_TRUE(lattice.AddNewUnit(2, Gbk("ＢＣ").c_str(), kUnitWord, across, -1, false, ""));
    EXPECT_EQ(Unit(across).UChunk, "(-1,-1)");
    EXPECT_TRUE(Values(Unit(across), "GroupID").empty());

    // Reusing a word as a chunk keeps its kind, adds the second type and
    // re-points its column's chunk.
    std::string reused;
    ASSERT_TRUE(lattice.AddNewUnit(2, Gbk("ＢＣ").c_str(), kUnitChunk, reused, -1, true, ""));
    EXPECT_EQ(reused, across);
    EXPECT_EQ(Unit(across).UnitType, kUnitWord);
    EXPECT_EQ(Values(Unit(across), "Type"), (std::vector<std::string>{"Word", "Chunk"}));
    EXPECT_EQ(lattice.columns[2].chunkUnitId, across);
    // As the second chunk it is numbered 1.
    EXPECT_EQ(lattice.columns[2].chunkNo, 1);
}

TEST_F(Units, AttributesGoToFieldsOrTheUnitTable) {
    std::string id;
    // "w1" has no '=', so it becomes a Tag value.
    ASSERT_TRUE(lattice.AddNewUnit(3, Gbk("ＣＤ").c_str(), kUnitWord, id, -1, false, "w1 POS=n"));
    CUnit& unit = Unit(id);
    EXPECT_EQ(Values(unit, "Tag"), std::vector<std::string>{"w1"});
    EXPECT_EQ(Values(unit, "POS"), std::vector<std::string>{"n"});
    // The key "chunkid" sets the ChunkID field and is also filed in the index.
    unit.Insert2UnitKV("chunkid", "7");
    EXPECT_EQ(unit.ChunkID, 7);
    EXPECT_TRUE(lattice.keyValues->IsKV2Unit("chunkid", "7", id.c_str()));
    unit.Insert2UnitKV("Sense", "a b");
    EXPECT_EQ(Values(unit, "Sense"), (std::vector<std::string>{"a", "b"}));
    // USegFrom keeps at most 63 characters of the 100 given.
    unit.Insert2UnitKV("USegFrom", std::string(100, '9').c_str());
    EXPECT_EQ(unit.USegFrom.size(), 63u);
    EXPECT_TRUE(unit.CheckAtt("POS=n&Tag=w1"));
}

// An attribute text of one item is split at its first '=' (no '=': a value
// of "Tag"), with its unit indexed under key=value, whatever the key's length.
TEST_F(Units, OneItemTextsGoInAsTheirKeyAndValue) {
    const std::string longKey(80, 'K');
    const struct {
        std::string text, key;
        std::vector<std::string> values;
    } cases[] = {
        {"POS=n", "POS", {"n"}},
        {"w1", "Tag", {"w1"}},
        {"Rule=a=b", "Rule", {"a=b"}},
        {"=x", "", {"x"}},
        {longKey + "=v", longKey, {"v"}},
        {Gbk("词=北京"), Gbk("词"), {Gbk("北京")}},
    };
    for (const auto& c : cases) {
        std::string id;
        ASSERT_TRUE(lattice.AddNewUnit(5, Gbk("ＦＧ").c_str(), kUnitWord, id, -1, false, ""));
        Unit(id).Insert2UnitKV(c.text.c_str());
        EXPECT_EQ(Values(Unit(id), c.key), c.values) << c.text;
        EXPECT_TRUE(lattice.keyValues->IsKV2Unit(c.key.c_str(), c.values[0].c_str(), id.c_str())) << c.text;
    }
    // The one-item form sets the ChunkID field just as the key and value form does.
    Unit("(5,1)").Insert2UnitKV("chunkid=7");
    EXPECT_EQ(Unit("(5,1)").ChunkID, 7);
}

// Words of one plain tag read tables they share with like words; a word
// given more, or the character class a reused character came from, is not
// changed for the others. Each answers as a word given the same text in
// another spelling (" POS=..." is split as a list of items) does.
TEST_F(Units, WordsOfOnePlainTagShareTablesUntilGivenMore) {
    using Table = std::map<std::string, std::vector<std::string>>;
    // Every attribute but those of the unit's place and word.
    auto table = [&](const std::string& id) {
        Table out;
        Unit(id).CollectKVInfoEx(out);
        for (const char* own : {"From", "To", "Word", "HeadWord", "UnitNo"}) out.erase(own);
        return out;
    };
    const struct {
        int column;
        const char* word;
        const char* attributes;
    } cases[] = {
        {1, "Ｂ", "POS=n"}, {3, "Ｄ", "POS=n"}, {5, "Ｆ", " POS=n"},  // characters reused as words
        {7, "ＧＨ", "POS=n"}, {9, "ＩＪ", " POS=n"},                    // new words
    };
    std::vector<std::string> ids;
    for (const auto& c : cases) {
        std::string id;
        // Reuse is true, so the characters at columns 1, 3 and 5 become words, while the
        // two-character words are new.
        ASSERT_TRUE(lattice.AddNewUnit(c.column, Gbk(c.word).c_str(), kUnitWord, id, -1, true, c.attributes));
        EXPECT_EQ(Values(Unit(id), "POS"), std::vector<std::string>{"n"}) << id;
        EXPECT_TRUE(lattice.keyValues->IsKV2Unit("POS", "n", id.c_str())) << id;
        EXPECT_TRUE(lattice.keyValues->IsKV2Unit("Type", "Word", id.c_str())) << id;
        ids.push_back(id);
    }
    // A reused character keeps Char and adds Word. ids[0] and ids[2] compare equal even though
    // only one of them was given the leading-space spelling.
    EXPECT_EQ(Values(Unit(ids[0]), "Type"), (std::vector<std::string>{"Char", "Word"}));
    EXPECT_EQ(table(ids[0]), table(ids[2]));
    EXPECT_EQ(Values(Unit(ids[3]), "Type"), std::vector<std::string>{"Word"});
    EXPECT_EQ(table(ids[3]), table(ids[4]));

    // Giving ids[0] a Sense and ids[3] a second POS must leave ids[1] and ids[4] as they were.
    Unit(ids[0]).Insert2UnitKV("Sense", "x");
    Unit(ids[3]).Insert2UnitKV("POS", "v");
    EXPECT_EQ(Values(Unit(ids[0]), "Sense"), std::vector<std::string>{"x"});
    EXPECT_EQ(Values(Unit(ids[3]), "POS"), (std::vector<std::string>{"n", "v"}));
    EXPECT_EQ(Values(Unit(ids[0]), "Type"), (std::vector<std::string>{"Char", "Word"}));
    EXPECT_TRUE(Values(Unit(ids[1]), "Sense").empty());
    EXPECT_EQ(Values(Unit(ids[1]), "Type"), (std::vector<std::string>{"Char", "Word"}));
    EXPECT_EQ(Values(Unit(ids[4]), "POS"), std::vector<std::string>{"n"});
    // A character not made a word keeps its class's table.
    EXPECT_EQ(Values(Unit("(2,1)"), "Type"), std::vector<std::string>{"Char"});
    EXPECT_TRUE(Values(Unit("(2,1)"), "POS").empty());

    // The next sentence builds its words afresh.
    ASSERT_TRUE(lattice.LatticeBuild("ABCDEFGHIK"));
    std::string id;
    ASSERT_TRUE(lattice.AddNewUnit(1, Gbk("Ｂ").c_str(), kUnitWord, id, -1, true, "POS=v"));
    EXPECT_EQ(Values(Unit(id), "POS"), std::vector<std::string>{"v"});
    EXPECT_TRUE(Values(Unit(id), "Sense").empty());
    EXPECT_FALSE(lattice.keyValues->IsKV2Unit("POS", "n", id.c_str()));
    EXPECT_TRUE(lattice.keyValues->IsKV2Unit("POS", "v", id.c_str()));
}

// Tags come with sentences: once the process has numbered as many index
// keys as it gives tags, a new tag is not numbered, and its words are given
// and filed under it as any other attribute.
TEST_F(Units, TagsPastTheNumberedKeysAreGivenAsAnyAttribute) {
    // A limit of 0 returns a key's existing number, or -1 if it has none.
    EXPECT_EQ(IndexKeyIdWithin("Type=Word", 0), IndexKeyId("Type=Word"));
    EXPECT_EQ(IndexKeyIdWithin("POS=never", 0), -1);
    // Numbers POS=t0, POS=t1 and so on, with a limit of 65536, until a call returns -1, so no
    // numbers are left for new keys.
    for (int i = 0; IndexKeyIdWithin("POS=t" + std::to_string(i), size_t{1} << 16) >= 0; ++i) {
    }
    for (const auto& [column, word] : {std::pair<int, const char*>{1, "Ｂ"}, {7, "ＧＨ"}}) {
        std::string id;
        ASSERT_TRUE(lattice.AddNewUnit(column, Gbk(word).c_str(), kUnitWord, id, -1, true, "POS=fresh"));
        EXPECT_EQ(Values(Unit(id), "POS"), std::vector<std::string>{"fresh"}) << id;
        EXPECT_TRUE(lattice.keyValues->IsKV2Unit("POS", "fresh", id.c_str())) << id;
        EXPECT_TRUE(lattice.keyValues->IsKV2Unit("Type", "Word", id.c_str())) << id;
    }
    // The lattice did not number the tag.
    EXPECT_EQ(IndexKeyIdWithin("POS=fresh", 0), -1);
}

TEST_F(Units, ReduceMergesMatchPositions) {
    // Reduce(5,1) merges this path into ＣＤＥ starting at column 2, and Reduce(1,2) gives ＤＥ.
    lattice.matchPath = {{"", 4, 1, 3}, {"", 3, 1, 2}, {"", 2, 1, 1}};
    lattice.pathLength = 3;
    std::string id;
    ASSERT_TRUE(lattice.Reduce(5, 1, id));
    EXPECT_EQ(Unit(id).Word, Gbk("ＣＤＥ"));
    EXPECT_EQ(Unit(id).From, 2);
    ASSERT_TRUE(lattice.Reduce(1, 2, id));
    EXPECT_EQ(Unit(id).Word, Gbk("ＤＥ"));
    // A single entry with -3 in its second field still gives ＣＤＥ.
    lattice.matchPath = {{"", 4, -3, 3}};
    lattice.pathLength = 1;
    ASSERT_TRUE(lattice.Reduce(0, 0, id));
    EXPECT_EQ(Unit(id).Word, Gbk("ＣＤＥ"));
    // With an empty path Reduce fails.
    lattice.pathLength = 0;
    EXPECT_FALSE(lattice.Reduce(0, 0, id));
}

TEST_F(Units, SegmentsMustNotCutThroughUnits) {
    CUnit* covering = nullptr;
    // Before any word is added the whole sentence is a segment and no unit covers it.
    EXPECT_TRUE(lattice.IsSegment(0, 9, covering));
    EXPECT_EQ(covering, nullptr);
    std::string id;
    lattice.AddNewUnit(2, Gbk("ＢＣ").c_str(), kUnitWord, id, -1, false, "");
    // ＢＣ spans columns 1 and 2. A segment from 2 to 3 cuts through it, while 1 to 3 does not, and
    // a start of -2 is accepted.
    EXPECT_FALSE(lattice.IsSegment(2, 3, covering));
    EXPECT_TRUE(lattice.IsSegment(1, 3, covering));
    EXPECT_TRUE(lattice.IsSegment(-2, 2, covering));
    EXPECT_EQ(covering, nullptr);
    lattice.AddNewUnit(4, Gbk("ＤＥ").c_str(), kUnitWord, id, -1, false, "");
    // ＤＥ spans columns 3 and 4. A one-column segment at 4 lies inside it, and covering names that
    // word.
    EXPECT_TRUE(lattice.IsSegment(4, 4, covering));
    EXPECT_EQ(covering, &Unit(id));
}

TEST_F(Units, DictionarySegmentationWithoutDictionaryAddsNothing) {
    // With no dictionary loaded the call succeeds, and every column keeps the two units it was
    // built with.
    EXPECT_TRUE(lattice.LookupDictForSeg());
    for (int c = 0; c < 10; ++c) EXPECT_EQ(Count(c), 2);
    int from = 0, to = 0;
    // GetFromTo splits "3,7" at the comma. For "4" only to is checked, and it becomes 4.
    GetFromTo("3,7", from, to);
    EXPECT_EQ(from, 3);
    EXPECT_EQ(to, 7);
    GetFromTo("4", from, to);
    EXPECT_EQ(to, 4);
}

}  // namespace
}  // namespace zel
