/*
 * Checks the Lua table functions that rule actions call against one table loaded into the
 * process's cluster: membership and attribute lookups, item lists filtered by a condition, prefix
 * and suffix searches over a text, and the same searches over lattice positions and units. Each
 * test starts from the fixture, which builds and loads the table and sets one sentence. Results
 * are read back either as Lua values or as printed text. TearDown exits the table cluster before
 * the base fixture ends, so every test loads the table afresh.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "tests/zel/rules/tables/table_support.h"
#include "tests/zel/service/lua/action_fixture.h"

namespace zel {
namespace {

// The table "colors" (with its key-value index, a unit condition and
// global attributes) loaded into the process's cluster, and the sentence
// 我们喜欢红苹果 in the lattice.
class Tables : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        // The table text has three word items, a line that holds only attributes (POS=m Color=Num)
        // and a #Global line whose Kind=Color shows up with the items' attributes below. The
        // ASSERT ends SetUp early if the build fails, so no call runs against a missing table.
        ASSERT_TRUE(BuildTables(dir_,
                                ".colors\n红 POS=a Color=Yes\n红色 POS=n Color=Yes\n苹果 POS=n Coll=Eat\n"
                                "#Global Kind=Color\nPOS=m Color=Num\n"));
        ASSERT_TRUE(LoadTables(dir_));
        // This sentence gives the lattice positions used below: IsIn reports 红 at 4 and 苹果 at 6.
        Run("SetText('我们喜欢红苹果')");
    }
    void TearDown() override {
        TableClusterExit();
        ActionTest::TearDown();
    }
    qztest::TempDir dir_;
};

TEST_F(Tables, TablesItemsAndTheirAttributes) {
    // A third argument to IsTable also tests the item's attributes: 红 carries POS=a, so POS=n
    // fails even though the word is present. Kind comes from the #Global line and is read through
    // GetTableItemKVs. A word not in the table yields an empty table, so next returns nil.
    ExpectValues({
        {"IsTable('colors')", "true"},
        {"LookupTable('none')", "false"},
        {"IsTable('colors', '红')", "true"},
        {"IsTable('colors', '绿')", "false"},
        {"IsTable('none', '红')", "false"},
        {"IsTable('colors', '红', 'Color=Yes')", "true"},
        {"IsTable('colors', '红', 'POS=n')", "false"},
        {"GetTableKVs('colors', '苹果').Coll", "Eat"},
        {"GetTableItemKVs('colors', '苹果').Kind", "Color"},
        {"GetTableKVs('colors', '苹果', 'POS')", "n"},
        {"next(GetTableKVs('colors', '绿'))", "nil"},
    });
    // A table passed as the condition, or a missing word, prints a parameter error; the assert
    // shows that IsTable still returns false.
    ExpectPrinted({
        {"assert(IsTable('colors', '红', {}) == false)", "IsTable Param Error!\n"},
        {"GetTableKVs('colors')", "GetTableKVs Param Error!\n"},
    });
}

TEST_F(Tables, ItemListsByKindAndCondition) {
    // Conditions join attributes with &: Color=Yes selects 红 and 红色, and adding POS=n leaves only
    // 红色. GetTableItems counts 5 items while GetTableWordItems lists only the three words.
    // GetTableKVItems lists the attribute-only line POS=m.
    ExpectValues({
        {"#GetTableItems('colors')", "5"},
        {"GetTableItems('colors', 'Color=Yes')", "红,红色"},
        {"GetTableItems('colors', 'Color=Yes&POS=n')", "红色"},
        {"#GetTableItems('none')", "0"},
        {"GetTableWordItems('colors')", "红,红色,苹果"},
        {"GetTableWordItems('colors', 'POS=n')", "红色,苹果"},
        {"GetTableKVItems('colors')", "POS=m"},
    });
    ExpectPrinted({
        {"GetTableItems()", "GetTableKVItems Param Error!\n"},
        {"GetTableKVItems('a', 'b', 'c')", "GetTableKVItems Param Error!\n"},
        {"GetTableWordItems({})", "GetTableWordItems Param Error!\n"},
    });
}

TEST_F(Tables, WordsAtTheEdgesOfTextsUnitsAndColumns) {
    // GetPrefix returns the longest item at the start of the text: 红色的花 begins with both 红 and 红色
    // and gets 红色. An empty string means no match or an unknown table.
    ExpectValues({
        {"GetPrefix('colors', '红色的花')", "红色"},
        {"GetPrefix('colors', '花')", ""},
        {"GetPrefix('none', '红')", ""},
        {"GetSuffix('colors', '吃苹果')", "苹果"},
    });
    ExpectPrinted({
        {"GetPrefix('colors')", "Prefix Param Error!\n"},
        {"GetSuffix()", "Suffix Param Error!\n"},
    });

    // A number is read as a lattice position: IsBeg(4) finds 红 starting there and IsBeg(3) finds
    // nothing, while IsEnd(4) and IsEnd(6) find the words ending there. For IsEqu the second value
    // is the item's attributes with the global Kind appended.
    const struct {
        const char* call;
        const char* found;
    } cases[] = {
        {"IsBeg('红色的花', 'colors')", "true 红色"},
        {"IsEnd('吃苹果', 'colors')", "true 苹果"},
        {"IsBeg('花', 'colors')", "false "},
        {"IsBeg(4, 'colors')", "true 红"},
        {"IsBeg(3, 'colors')", "false "},
        {"IsEnd(6, 'colors')", "true 苹果"},
        {"IsEnd(4, 'colors')", "true 红"},
        {"IsBeg(AddUnit(6, '苹果'), 'colors')", "true 苹果"},
        {"IsEnd(AddUnit(4, '红'), 'colors')", "true 红"},
        {"IsBeg('(9,9)', 'colors')", "false "},
        {"IsEqu('红', 'colors')", "true POS=a Color=Yes Kind=Color"},
        // A unit whose head word is its word answers the item once.
        {"IsEqu('(4,1)', 'colors')", "true POS=a Color=Yes Kind=Color"},
        {"IsEqu('绿', 'colors')", "false "},
    };
    // The call is wrapped in a function so that both return values can be captured and joined with
    // a space; a miss therefore reads "false " with an empty second value.
    for (const auto& c : cases)
        EXPECT_EQ(Eval(std::string("(function() local f, w = ") + c.call + " return tostring(f) .. ' ' .. w end)()"),
                  c.found)
            << c.call;
    // A missing table name, or a table given in its place, prints only the bare parameter error.
    ExpectPrinted({
        {"IsBeg('x')", "Param Error!\n"},
        {"IsEqu('x', {})", "Param Error!\n"},
    });
}

TEST_F(Tables, NewUnitsTakeTheLexiconsAttributes) {
    // Lexicon names the table that AddUnit takes attributes from: the unit made on 苹果 gets
    // Coll=Eat, while an unknown table leaves the new unit without Coll, which reads back as an
    // empty string.
    Run("Lexicon('colors') u = AddUnit(6, '苹果')");
    EXPECT_EQ(Eval("GetUnitKV(u, 'Coll')"), "Eat");
    Run("Lexicon('nosuch') v = AddUnit(3, '喜欢')");
    EXPECT_EQ(Eval("GetUnitKV(v, 'Coll')"), "");
}

TEST_F(Tables, WordsInsideAText) {
    // Given a text, IsIn maps each item it finds to a number. In the lattice forms (no text, or
    // the arguments 0, 1) it gives 红 at 4 and 苹果 at 6, the same positions that IsBeg and IsEnd
    // accept above.
    ExpectValues({
        {"(function() local t = IsIn('吃红苹果', 'colors') return t['红'] .. ',' .. t['苹果'] end)()", "1,3"},
        {"next(IsIn('花', 'colors'))", "nil"},
        // The lattice forms go through the rule library's lattice matchers.
        {"(function() local t = IsIn('colors') return tostring(t['红']) .. ',' .. tostring(t['苹果']) end)()", "4,6"},
        {"(function() local t = IsIn(0, 1, 'colors') return tostring(t['红']) .. ',' .. tostring(t['苹果']) end)()",
         "4,6"},
    });
    EXPECT_EQ(Printed("IsIn()"), "Param Error!\n");
}

}  // namespace
}  // namespace zel
