/*
 * Tests how a lattice built from ABCDEFGH resolves references and reads attributes. It maps
 * identifier texts and match-path positions to units, spans of columns to text, tag numbers to
 * positions, and a range of columns to a chain of dictionary units. The fixture adds units by hand
 * straight into a column's unit list, so each test controls ids, spans and links exactly. Built-in
 * attributes such as ChunkPos, ULeft and UChild are worked out from unit fields and column links,
 * and conditions join key=value items with & and |. The last test covers the free text helpers for
 * splitting, value lists, duplicate checks and entry weights.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/value_text.h"

namespace zel {
namespace {

using qztest::Gbk;

// A built lattice of "ABCDEFGH" (full width) with hand-made units.
class Lookup : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lattice.LatticeBuild("ABCDEFGH")); }

    // Appends a unit at its last column and numbers it with the column's unit count, so the first
    // one added to a column gets index 2 after the placeholder and the character.
    CUnit& AddUnit(int from, int to, int kind, const char* word) {
        CCandidate& column = lattice.columns[static_cast<size_t>(to)];
        column.units.emplace_back();
        CUnit& unit = column.units.back();
        unit.column = &column;
        unit.UnitType = kind;
        unit.id = {to, column.unitCount++};
        unit.From = from;
        unit.To = to;
        unit.Word = word;
        unit.Unit = UnitIdText(unit.id);
        return unit;
    }

    // Prefills stale entries and n = -1 so the result shows that GetKVs sets the count itself;
    // only the first n values are kept.
    std::vector<std::string> Values(CUnit& unit, const char* key) {
        std::vector<std::string> values{"stale", "stale", "stale"};
        int n = -1;
        unit.GetKVs(key, values, n);
        values.resize(static_cast<size_t>(n));
        return values;
    }

    // matchPath holds nodes last to first, so the list given first to last is reversed; reference
    // "0" then names the first node given.
    void SetPath(const std::vector<CMatchNodeEx>& firstToLast) {
        lattice.matchPath.assign(firstToLast.rbegin(), firstToLast.rend());
        lattice.pathLength = static_cast<int>(firstToLast.size());
    }

    CLattice lattice;
};

// GetLeftBuff takes up to k columns ending just before p and GetRightBuff up to k columns starting
// just after p, both clipped to the sentence: p=1, k=5 gives A and CDEFG, and p=-1 gives nothing
// on either side.
TEST_F(Lookup, ContextBeforeAndAfterACharacter) {
    // "ABCDEFGH" is normalised to full-width letters, two bytes a column.
    auto letters = [](std::string_view text) {
        std::string out;
        // Each column's second byte less 0x80 gives back the plain letter.
        for (size_t i = 1; i < text.size(); i += 2) out += static_cast<char>(text[i] - 0x80);
        return out;
    };
    const struct {
        int p, k;
        const char* left;
        const char* right;
    } cases[] = {{3, 2, "BC", "EF"}, {1, 5, "A", "CDEFG"}, {5, 3, "CDE", "GH"}, {4, 3, "BCD", "FGH"},
                 {0, 2, "", "BC"},   {7, 2, "FG", ""},       {8, 2, "GH", ""},   {-1, 2, "", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(letters(lattice.GetLeftBuff(c.p, c.k)), c.left) << c.p << " " << c.k;
        EXPECT_EQ(letters(lattice.GetRightBuff(c.p, c.k)), c.right) << c.p << " " << c.k;
    }
}

TEST_F(Lookup, GetNodeResolvesIdentifierTexts) {
    AddUnit(2, 3, kUnitWord, "CD");
    struct Case {
        const char* reference;
        bool found;
        int column, index;
    } cases[] = {
        {"(3,1)", true, 3, 1}, {"(3,2)", true, 3, 2}, {"(3,7)", false, 3, 7}, {"(3", false, -1, -1},
        {"(9,1)", false, 9, 1}, {"(-1,1)", false, -1, 1}, {"", false, -1, -1},
        // Numbers read as atoi reads them: blanks and a sign before, any
        // text after, leading zeros however many.
        {"( 3,+2)", true, 3, 2}, {"(3x, 1)", true, 3, 1}, {"(000000000003,0000000001)", true, 3, 1},
    };
    // For a reference that parses, column and index are set to the parsed numbers even when no
    // unit is there, as with (3,7) or (9,1). The column is checked only where the case expects one
    // other than -1.
    for (const Case& c : cases) {
        int column = -1, index = -1;
        EXPECT_EQ(lattice.GetNode(c.reference, column, index), c.found) << c.reference;
        if (c.column != -1) {
            EXPECT_EQ(column, c.column) << c.reference;
        }
        if (c.found) {
            EXPECT_EQ(index, c.index) << c.reference;
        }
    }
}

TEST_F(Lookup, GetNodeResolvesMatchPositionsAndMarksSpans) {
    // The third node carries index -2 at column 6.
    SetPath({{"a", 1, 1, 10}, {"b", 3, 1, 11}, {"c", 6, -2, 12}});
    struct Case {
        const char* reference;
        bool found;
        int column;
    } cases[] = {{"0", true, 1}, {"1", true, 3}, {"2", true, 6}, {"-1", true, 6}, {"3", false, 0}, {"-2", false, 0}};
    for (const Case& c : cases) {
        int column = -1, index = 0;
        EXPECT_EQ(lattice.GetNode(c.reference, column, index), c.found) << c.reference;
        if (c.found) {
            EXPECT_EQ(column, c.column) << c.reference;
        }
    }
    int index = 0;
    // A node with a negative index resolves to its column's placeholder spanning that many columns
    // and ending there, so -2 at column 6 gives 5..6, whose word is the text of those two columns.
    CUnit* placeholder = lattice.GetUnit("2", index);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(index, -2);
    EXPECT_EQ(placeholder->From, 5);
    EXPECT_EQ(placeholder->To, 6);
    UnitId marked{6, -2};
    ASSERT_EQ(lattice.GetUnit(marked), placeholder);
    EXPECT_EQ(placeholder->GetWord(), Gbk("ＦＧ"));
}

TEST_F(Lookup, SpanBeforeTheFirstColumnIsClamped) {
    // A span of 5 ending at column 1 would start at -3, so From is clamped to 0.
    SetPath({{"a", 1, -5, 3}});
    int index = 0;
    CUnit* placeholder = lattice.GetUnit("0", index);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->From, 0);
    EXPECT_EQ(placeholder->To, 1);
}

// An index past the column's units or a column past the end gives null, while a negative index
// gives the placeholder carrying that id.
TEST_F(Lookup, GetUnitFamily) {
    CUnit& word = AddUnit(2, 4, kUnitWord, "CDE");
    UnitId beyond{4, 9}, marker{4, -1}, outside{8, 1};
    EXPECT_EQ(lattice.GetUnit(beyond), nullptr);
    EXPECT_EQ(lattice.GetUnit(outside), nullptr);
    CUnit* placeholder = lattice.GetUnit(marker);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->UnitType, kUnitPlaceholder);
    EXPECT_EQ(placeholder->id.second, -1);

    // GetLatticeUnit needs a comma between brackets, and a negative index there also yields the
    // column's placeholder.
    EXPECT_EQ(lattice.GetLatticeUnit("(4,2)"), &word);
    EXPECT_EQ(lattice.GetLatticeUnit("(2,-5)"), &lattice.columns[2].units[0]);
    EXPECT_EQ(lattice.GetLatticeUnit("(2 1)"), nullptr);
    EXPECT_EQ(lattice.GetLatticeUnit("2,1"), nullptr);

    // Covering a column: the most recently added unit over it.
    EXPECT_EQ(lattice.GetUnit(4), &word);
    // CDE ends at column 4, so column 3 gives its own character unit rather than the word spanning
    // it.
    EXPECT_EQ(lattice.GetUnit(3), &lattice.columns[3].units[1]);
    EXPECT_EQ(lattice.GetUnit(1), &lattice.columns[1].units[1]);
    EXPECT_EQ(lattice.GetUnit(8), nullptr);
    // GetStr joins the normalised text of columns 2 to 4, ends included.
    EXPECT_EQ(lattice.GetStr(2, 4), Gbk("ＣＤＥ"));
}

TEST_F(Lookup, TagNumbersToPositions) {
    // Nodes 3 and 4 at positions 1 and 3; node 7 absent.
    SetPath({{"", 0, 1, 1}, {"", 1, 1, 3}, {"", 2, 1, 2}, {"", 3, 1, 4}});
    int from = -1, to = -1;
    EXPECT_TRUE(lattice.GetTagNoInfo("7@3", from, to, lattice.matchPath, lattice.pathLength));
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 3);
    EXPECT_TRUE(lattice.GetTagNoInfo("2", from, to, lattice.matchPath, lattice.pathLength));
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 2);
    // 9@10 fails, since neither number is on the path.
    EXPECT_FALSE(lattice.GetTagNoInfo("9@10", from, to, lattice.matchPath, lattice.pathLength));
}

TEST_F(Lookup, DictionaryUnitChainRunsRightToLeft) {
    AddUnit(0, 1, kUnitChunk, "AB");
    AddUnit(2, 4, kUnitChunk, "CDE");
    // The chunk units over 0..4 are found from the right end leftward, so CDE at (4,2) comes
    // first. A range reaching column 5, which no chunk covers, fails, and a reversed range
    // succeeds with no units.
    ASSERT_TRUE(lattice.GetDictUnitsEx(0, 4, kUnitChunk));
    ASSERT_EQ(lattice.dictUnitCount, 2);
    EXPECT_EQ(lattice.dictUnits[0], UnitId(4, 2));
    EXPECT_EQ(lattice.dictUnits[1], UnitId(1, 2));
    EXPECT_FALSE(lattice.GetDictUnitsEx(0, 5, kUnitChunk));
    EXPECT_TRUE(lattice.GetDictUnitsEx(3, 2, kUnitChunk));
    EXPECT_EQ(lattice.dictUnitCount, 0);
}

TEST_F(Lookup, BuiltInAttributesComeFromFieldsAndNeighbours) {
    CUnit& chunk = AddUnit(1, 4, kUnitChunk, "BCDE");
    CUnit& first = AddUnit(1, 2, kUnitWord, "BC");
    CUnit& last = AddUnit(3, 4, kUnitWord, "DE");
    // Both words point at the chunk, and the columns' next lists are rewired by hand so the
    // neighbour attributes have known links.
    first.UChunk = last.UChunk = chunk.Unit;
    CUnit& outside = lattice.columns[0].units[1];
    // A UChunk of (-1,-1) gives neither ChunkPos nor UChunk values.
    outside.UChunk = "(-1,-1)";
    lattice.columns[1].next[0] = {3, 3};
    lattice.columns[2].next[0] = {3, 1};
    lattice.columns[2].next.push_back({4, 3});
    lattice.columns[2].nextCount = 2;
    first.links.treeChildren = {{1, 1}, {2, 1}};
    first.links.treeChildCount = 2;
    first.links.head = {4, 2};

    // ChunkPos is Beg for a word starting at its chunk's first column and End for one ending at
    // its last.
    EXPECT_EQ(Values(first, "ChunkPos"), std::vector<std::string>{"Beg"});
    EXPECT_EQ(Values(last, "ChunkPos"), std::vector<std::string>{"End"});
    EXPECT_TRUE(Values(outside, "ChunkPos").empty());
    EXPECT_TRUE(Values(outside, "UChunk").empty());
    EXPECT_EQ(Values(first, "UChunk"), std::vector<std::string>{"(4,2)"});
    EXPECT_EQ(Values(outside, "ClausePos"), std::vector<std::string>{"Beg"});
    EXPECT_TRUE(Values(outside, "ULeft").empty());
    // ULeft lists the units ending at the column before From, newest first: BC at (2,2), then C's
    // character at (2,1). URight reads column 2's next list from its end, giving (4,3) before
    // (3,1).
    EXPECT_EQ(Values(last, "ULeft"), (std::vector<std::string>{"(2,2)", "(2,1)"}));
    EXPECT_EQ(Values(first, "URight"), (std::vector<std::string>{"(4,3)", "(3,1)"}));
    EXPECT_EQ(Values(first, "Word"), std::vector<std::string>{"BC"});
    EXPECT_EQ(Values(first, "From"), std::vector<std::string>{"1"});
    EXPECT_EQ(Values(first, "ChunkID"), std::vector<std::string>{});
    // Tree links are written with a space instead of a comma, unlike UChunk and ULeft.
    EXPECT_EQ(Values(first, "UChild"), (std::vector<std::string>{"(1 1)", "(2 1)"}));
    EXPECT_EQ(Values(first, "UHeadPhr"), std::vector<std::string>{"(4 2)"});
    EXPECT_EQ(Values(lattice.columns[3].units[1], "Char"), std::vector<std::string>{"Eng"});
    EXPECT_TRUE(Values(first, "GroupID").empty());
}

TEST_F(Lookup, PunctuationColumnIsInsideItsClause) {
    CLattice punctuated;
    ASSERT_TRUE(punctuated.LatticeBuild(Gbk("甲，乙").c_str()));
    std::vector<std::string> values;
    int n = 0;
    punctuated.columns[1].units[1].GetKVs("ClausePos", values, n);
    ASSERT_EQ(n, 1);
    // The comma column between two characters is In its clause rather than at its start.
    EXPECT_EQ(values[0], "In");
}

TEST_F(Lookup, ConditionsJoinItemsWithAndOrOr) {
    CUnit& verb = AddUnit(0, 1, kUnitWord, "AB");
    verb.Insert2UnitKV("Tag", "v");
    CUnit& noun = AddUnit(2, 3, kUnitWord, "CD");
    noun.Insert2UnitKV("Tag", "n");
    struct Case {
        CUnit* unit;
        const char* condition;
        bool holds;
    } cases[] = {
        {&verb, "Tag=n|Tag=v", true}, {&noun, "Tag=n&", true},   {&noun, "|", false},
        {&noun, "&", true},           {&noun, "n", true},        {&noun, "Tag=n&Tag=v", false},
        {&verb, "Tag=*", true},       {&verb, "Word=AB", true},  {&verb, "POS=*", false},
    };
    // An empty item beside & is ignored, so "Tag=n&" and a bare "&" hold while a lone "|" does
    // not. Word=AB holds through the built-in Word value, and POS=* fails because POS is empty.
    for (const Case& c : cases) EXPECT_EQ(c.unit->CheckAtt(c.condition), c.holds) << c.condition;
}

TEST_F(Lookup, TextRenderingsOfAUnit) {
    CUnit& a = AddUnit(0, 0, kUnitWord, "A");
    CUnit& b = AddUnit(1, 1, kUnitWord, "B");
    CUnit& phrase = AddUnit(0, 1, kUnitPhrase, "AB");
    phrase.POS = "NP";
    phrase.links.treeChildren = {a.id, b.id, {3, -2}};
    phrase.links.treeChildCount = 3;
    std::string tree;
    phrase.GetTree(tree);
    // A phrase is written as [POS then each child's tree]; the negative child index stands for the
    // placeholder over columns 2..3.
    EXPECT_EQ(tree, "[NP[A][B][" + Gbk("ＣＤ") + "]]");

    // A loop of tree links ends instead of recursing without bound.
    a.links.treeChildren = {phrase.id};
    a.links.treeChildCount = 1;
    tree.clear();
    phrase.GetTree(tree);
    // Only checks that the output stays bounded once the links form a loop.
    EXPECT_LT(tree.size(), 10000u);

    std::string out = "old";
    // GetUnitPOSInfo replaces out rather than appending; mode 4 joins word and POS with a slash,
    // and modes 1 and 2 with a space.
    phrase.GetUnitPOSInfo(out, 4);
    EXPECT_EQ(out, "AB/NP");
    phrase.GetUnitPOSInfo(out, 1);
    EXPECT_EQ(out, "AB NP");
    phrase.GetUnitPOSInfo(out, 2);
    EXPECT_EQ(out, "AB NP");
    a.Insert2UnitKV("POS", "n v");
    // With a condition, the key and matching values follow the slash: a space inside a value
    // becomes an underscore, and only n is kept when the condition names n.
    a.GetUnitPOSInfo(out, "POS=*");
    EXPECT_EQ(out, "A/POS=n_v");
    a.GetUnitPOSInfo(out, "POS=n");
    EXPECT_EQ(out, "A/POS=n");
    // A key with an empty value is written as given, although B has no Mood.
    b.GetUnitPOSInfo(out, "Mood=");
    EXPECT_EQ(out, "B/Mood=");
}

TEST(ValueText, SplittingAndWeights) {
    std::vector<std::string> tokens{"stale"};
    // SplitStr replaces the vector's contents and drops empty tokens, while Push_backVal appends,
    // splits on blanks and tabs, strips brackets and keeps a quoted text whole.
    SplitStr(",a;;b,", ",;", tokens);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b"}));
    std::vector<std::string> values{"kept"};
    Push_backVal(values, "x [y]\t\"p q\"");
    EXPECT_EQ(values, (std::vector<std::string>{"kept", "x", "y", "p q"}));
    std::set<std::string> seen;
    // IsDup records each text and number pair, and reports a repeat only when both match one
    // already seen.
    EXPECT_FALSE(IsDup(seen, "w", 1));
    EXPECT_TRUE(IsDup(seen, "w", 1));
    EXPECT_FALSE(IsDup(seen, "w", 2));
    // GetEntryVal gives a fixed weight for each entry name checked here.
    EXPECT_EQ(GetEntryVal("Words"), 2);
    EXPECT_EQ(GetEntryVal("XBar"), 1);
    EXPECT_EQ(GetEntryVal("HeadWord"), 1);
    EXPECT_EQ(GetEntryVal("POS"), 4);
    EXPECT_EQ(GetEntryVal("Tag"), 3);
}

}  // namespace
}  // namespace zel
