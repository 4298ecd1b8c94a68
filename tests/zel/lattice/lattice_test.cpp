/*
 * Exercises CLattice setup and teardown. A build turns a sentence into normalised full-width
 * columns, each holding a placeholder and a character unit, indexes those units' attributes in a
 * key-value store, and ties a Lua state to the lattice. Later builds are checked to keep or drop
 * earlier analysis depending on whether the normalised text changes, and to empty the buffer that
 * captured Lua print output fills. Child lattices share the parent's Lua state and message buffer
 * but get their own key-value store, and the chain of children stops at four. The last test
 * repeats many builds so a sanitizer run can report leaks.
 */
#include "zel/lattice/lattice.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "zel/lattice/lua_slots.h"
#include "zel/lattice/scripting_hooks.h"

namespace zel {
namespace {

using qztest::Gbk;

// Collects each column's position code in column order, so one vector comparison checks a whole
// sentence.
std::vector<int> PosCodes(const CLattice& lattice) {
    std::vector<int> codes;
    for (int c = 0; c < lattice.columnCount; ++c) codes.push_back(lattice.columns[static_cast<size_t>(c)].posCode);
    return codes;
}

// Collects the clause numbers the same way, for whole-sentence comparison in the cases below.
std::vector<int> Clauses(const CLattice& lattice) {
    std::vector<int> clauses;
    for (int c = 0; c < lattice.columnCount; ++c) clauses.push_back(lattice.columns[static_cast<size_t>(c)].clauseNo);
    return clauses;
}

// A fresh lattice has no columns and no Lua state, and a build from an empty string fails without
// creating one; the blank-only text in a later test shows that any successful build does create
// it.
TEST(Lattice, NewLatticeIsEmpty) {
    CLattice lattice;
    EXPECT_EQ(lattice.columnCount, 0);
    EXPECT_EQ(lattice.reservedUnits, 0);
    EXPECT_TRUE(lattice.logOn);
    EXPECT_EQ(lattice.L, nullptr);
    EXPECT_FALSE(lattice.LatticeBuild(""));
    EXPECT_EQ(lattice.L, nullptr);
}

// The blank is dropped and each ASCII letter becomes one two-byte full-width column, so "ab c"
// gives three columns while sentence keeps the raw input.
TEST(Lattice, BuildMakesFullWidthColumnsWithTwoUnits) {
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild("ab c"));
    EXPECT_EQ(lattice.sentence, "ab c");
    EXPECT_EQ(lattice.normSentence, "\xA3\xC1\xA3\xC2\xA3\xC3");
    ASSERT_EQ(lattice.columnCount, 3);
    EXPECT_EQ(lattice.reservedUnits, 1);
    const char* texts[] = {"\xA3\xC1", "\xA3\xC2", "\xA3\xC3"};
    for (int c = 0; c < 3; ++c) {
        const CCandidate& column = lattice.columns[static_cast<size_t>(c)];
        EXPECT_EQ(column.text, texts[c]);
        ASSERT_EQ(column.unitCount, 2);
        EXPECT_EQ(column.units[0].UnitType, kUnitPlaceholder);
        const CUnit& character = column.units[1];
        EXPECT_EQ(character.UnitType, kUnitChar);
        EXPECT_EQ(character.Word, texts[c]);
        // The character unit always sits in slot 1 after the placeholder, so its identifier text
        // is made from (column, 1), seen below as "(0,1)" and so on.
        EXPECT_EQ(character.Unit, UnitIdText({c, 1}));
        EXPECT_EQ(character.ULeftChar, character.Unit);
        EXPECT_EQ(character.ChunkID, -1);
        ASSERT_NE(character.attributes, nullptr);
        EXPECT_TRUE(character.attributes->find("Char", "Eng"));
        EXPECT_TRUE(character.attributes->find("Type", "Char"));
        // Type=Char is indexed, Char=... is not.
        EXPECT_TRUE(lattice.keyValues->IsKV2Unit("Type", "Char", character.Unit.c_str()));
        EXPECT_FALSE(lattice.keyValues->IsKV2Unit("Char", "Eng", "*"));
    }
    // A Char condition is therefore tested on units, not asked of the index;
    // the index holds the characters in column order.
    EXPECT_FALSE(lattice.IndexNamesHoldersOf("Char"));
    EXPECT_TRUE(lattice.IndexNamesHoldersOf("Type"));
    std::vector<std::string> characters;
    int n = 0;
    // GetKVs reports how many entries it filled through n, so the vector is cut to that count
    // before comparing.
    lattice.keyValues->GetKVs("Type=Char", characters, n);
    characters.resize(static_cast<size_t>(n));
    EXPECT_EQ(characters, (std::vector<std::string>{"(0,1)", "(1,1)", "(2,1)"}));
    // Column 1's successor list points at column 2's character unit, written here with a space
    // rather than a comma, and the last column has no successors.
    EXPECT_EQ(lattice.columns[1].GetNextInfo(), " Word:(2 1)");
    EXPECT_EQ(lattice.columns[2].nextCount, 0);
    EXPECT_NE(lattice.L, nullptr);
    // The Lua state carries a pointer back to the lattice that owns it.
    EXPECT_EQ(lua_getlattiace(lattice.L), &lattice);
}

// Each case uses a fresh lattice so codes and clauses from one sentence cannot carry into the
// next; in the third case the columns after the full stop move on to clause 1.
TEST(Lattice, PositionCodesAndClauses) {
    struct Case {
        std::string text;
        std::vector<int> codes, clauses;
    };
    const Case cases[] = {
        {Gbk("我们，好"), {4, 2, 5, 3}, {0, 0, 0, 1}},
        {"\xA1\xA3", {3}, {-1}},
        {Gbk("好。他们很好"), {4, 5, 0, 1, 1, 3}, {0, 0, 1, 1, 1, 1}},
        {Gbk("甲乙丙"), {4, 1, 3}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        CLattice lattice;
        ASSERT_TRUE(lattice.LatticeBuild(c.text.c_str()));
        EXPECT_EQ(PosCodes(lattice), c.codes) << qztest::Utf8(c.text);
        EXPECT_EQ(Clauses(lattice), c.clauses) << qztest::Utf8(c.text);
    }
}

// "A B C" normalises to the same columns as "ab c", so this build keeps the units, the added POS
// and even the first raw sentence; "abd" normalises differently and clears both the index entry
// and the unit's attribute.
TEST(Lattice, UnchangedNormalisedTextKeepsTheAnalysis) {
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild("ab c"));
    lattice.columns[1].units[1].Insert2UnitKV("POS", "n");
    ASSERT_TRUE(lattice.LatticeBuild("A B C"));
    EXPECT_TRUE(lattice.keyValues->IsKV2Unit("POS", "n", "(1,1)"));
    EXPECT_EQ(lattice.sentence, "ab c");

    ASSERT_TRUE(lattice.LatticeBuild("abd"));
    EXPECT_FALSE(lattice.keyValues->IsKV2Unit("POS", "n", "*"));
    EXPECT_FALSE(lattice.columns[1].units[1].attributes->find("POS", "*"));
}

// Characters of one class read one shared table until one is given more:
// that one then holds its class's values and its own, in the order given,
// and the others of its class, in this sentence and the next, do not.
TEST(Lattice, CharacterGivenMoreKeepsItsClassAndLeavesTheOthersAlone) {
    // Giving the middle character more attributes leaves it with its class's Char and Type values
    // plus its own, with Type listing Char before Word in insertion order, while both neighbours
    // still see only the shared class values.
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild("abc"));
    CUnit& middle = lattice.columns[1].units[1];
    middle.Insert2UnitKV("POS", "n");
    middle.Insert2UnitKV("Type", "Word");
    std::map<std::string, std::vector<std::string>> own;
    middle.attributes->CollectKVInfoEx(own);
    EXPECT_EQ(own, (std::map<std::string, std::vector<std::string>>{
                       {"Char", {"Eng"}}, {"POS", {"n"}}, {"Type", {"Char", "Word"}}}));
    for (int c : {0, 2}) {
        const CUnit& other = lattice.columns[static_cast<size_t>(c)].units[1];
        EXPECT_FALSE(other.attributes->find("POS", "*")) << c;
        EXPECT_FALSE(other.attributes->find("Type", "Word")) << c;
        EXPECT_TRUE(other.attributes->find("Char", "Eng")) << c;
    }

    // The next sentence must not inherit the extra values: both characters read only Type=Char,
    // and each gets its own class, Eng for the letter and Num for the digit.
    ASSERT_TRUE(lattice.LatticeBuild("x1"));
    for (int c : {0, 1}) {
        const CUnit& character = lattice.columns[static_cast<size_t>(c)].units[1];
        EXPECT_FALSE(character.attributes->find("POS", "*")) << c;
        EXPECT_FALSE(character.attributes->find("Type", "Word")) << c;
        EXPECT_TRUE(character.attributes->find("Type", "Char")) << c;
    }
    EXPECT_TRUE(lattice.columns[0].units[1].attributes->find("Char", "Eng"));
    EXPECT_TRUE(lattice.columns[1].units[1].attributes->find("Char", "Num"));
}

// g_bIsOutMsg is on only while the lattice is built, which is when the message buffer gets set up;
// the child points at the same buffer. Lua print writes each argument followed by a slash, and the
// next build empties the buffer.
TEST(Lattice, CapturedLuaOutputGoesToTheMessageBuffer) {
    g_bIsOutMsg = true;
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild("ab"));
    g_bIsOutMsg = false;
    ASSERT_NE(lattice.msgBuff, nullptr);
    EXPECT_EQ(lattice.child()->msgBuff, lattice.msgBuff);
    ASSERT_EQ(luaL_dostring(lattice.L, "print('a','b') print('c')"), LUA_OK);
    EXPECT_STREQ(lattice.msgBuff, "a/b/c/");
    ASSERT_TRUE(lattice.LatticeBuild("xy"));
    EXPECT_STREQ(lattice.msgBuff, "");
}

// Blanks and a tab normalise to no columns, yet the build succeeds and leaves a usable Lua state.
TEST(Lattice, TextThatNormalisesToNothingStillGetsItsState) {
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild("  \t"));
    EXPECT_EQ(lattice.columnCount, 0);
    ASSERT_NE(lattice.L, nullptr);
    EXPECT_EQ(luaL_dostring(lattice.L, "x = 1"), LUA_OK);
}

// Walks down child(): each child shares top's Lua state and message buffer but has no key-value
// store until its own LatticeInit makes one. The loop ends when there is no child or LatticeInit
// refuses.
TEST(Lattice, NestedLatticesShareStateAndStopAtFour) {
    CLattice top;
    ASSERT_TRUE(top.LatticeInit(true));
    std::vector<CLattice*> chain{&top};
    while (chain.back()->child()) {
        CLattice* below = chain.back()->child();
        EXPECT_EQ(below->L, top.L);
        EXPECT_EQ(below->msgBuff, top.msgBuff);
        EXPECT_EQ(below->keyValues, nullptr);
        bool setUp = below->LatticeInit(true);
        chain.push_back(below);
        if (!setUp) break;
        EXPECT_NE(below->keyValues, nullptr);
    }
    ASSERT_EQ(chain.size(), 4u);  // the fourth is refused and has no child
    EXPECT_EQ(chain[3]->child(), nullptr);
    EXPECT_EQ(chain[3]->keyValues, nullptr);

    // Building the second lattice rebuilds only it.
    ASSERT_TRUE(top.LatticeBuild("ab"));
    // Building a child rebuilds only that child's columns; the top lattice keeps its two.
    ASSERT_TRUE(chain[1]->LatticeBuild("xyz"));
    EXPECT_EQ(top.columnCount, 2);
    EXPECT_EQ(chain[1]->columnCount, 3);

    // LatticeExit(false) on a child drops that child's own child; LatticeExit(true) on the top
    // also closes the shared Lua state, which the next build creates again.
    ASSERT_TRUE(chain[1]->LatticeExit(false));
    EXPECT_EQ(chain[1]->child(), nullptr);
    ASSERT_TRUE(top.LatticeExit(true));
    EXPECT_EQ(top.child(), nullptr);
    EXPECT_EQ(top.L, nullptr);
    // Set up again after a full exit.
    ASSERT_TRUE(top.LatticeBuild("ab"));
    EXPECT_EQ(top.columnCount, 2);
    EXPECT_NE(top.L, nullptr);
}

// A placeholder's word comes from its id: second part -3 at column 5 spans the three columns 3 to
// 5, while 0 gives an empty word.
TEST(Lattice, PlaceholderWordIsItsSpan) {
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild("abcdef"));
    CUnit& placeholder = lattice.columns[5].units[0];
    placeholder.id = {5, -3};
    EXPECT_EQ(placeholder.GetWord(), "\xA3\xC4\xA3\xC5\xA3\xC6");
    placeholder.id = {5, 0};
    EXPECT_EQ(placeholder.GetWord(), "");
}

// SetWord fills HeadWord only the first time, SetPOS rejects an empty text and keeps the old
// value, and an over-long word is cut to kUnitTextSize - 1 bytes.
TEST(Lattice, UnitSetters) {
    CUnit unit;
    EXPECT_TRUE(unit.SetWord("w"));
    EXPECT_EQ(unit.HeadWord, "w");
    EXPECT_TRUE(unit.SetWord("v"));
    EXPECT_EQ(unit.HeadWord, "w");
    EXPECT_TRUE(unit.SetPOS("n"));
    EXPECT_FALSE(unit.SetPOS(""));
    EXPECT_EQ(unit.POS, "n");
    unit.SetWord(std::string(60000, 'x').c_str());
    EXPECT_EQ(unit.Word.size(), kUnitTextSize - 1);
}

// Run under the sanitizer build: every lattice frees what it owns, with or
// without LatticeExit, and a child never frees its parent's state.
TEST(Lattice, ManyLatticesLeakNothing) {
    // Mixing inputs with an occasional child LatticeInit or LatticeExit covers each mix of owned
    // and shared state that the destructor must free.
    for (int i = 0; i < 10000; ++i) {
        CLattice lattice;
        ASSERT_TRUE(lattice.LatticeBuild(i % 2 ? "ab c" : "\xB0\xA1\xA3\xAC\xB0\xA2"));
        if (i % 3 == 0) lattice.child()->LatticeInit(true);
        if (i % 5 == 0) lattice.LatticeExit(true);
    }
}

}  // namespace
}  // namespace zel
