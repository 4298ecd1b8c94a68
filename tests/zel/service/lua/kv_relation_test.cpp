#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/zel/service/lua/action_fixture.h"

namespace zel {
namespace {

// 我们喜欢苹果 with the words a = 我们 and b = 喜欢.
class KeyValues : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        Run("SetText('我们喜欢苹果') a = AddUnit(1, '我们') b = AddUnit(3, '喜欢')");
    }
};

TEST_F(KeyValues, UnitAndGridValues) {
    Run("AddUnitKV(a, 'POS', 'r') AddUnitKV(a, 'Sem', 'x y')");
    ExpectValues({
        {"GetUnitKV(a, 'POS')", "r"},
        {"GetUnitKV(a, 'Missing')", ""},
        {"math.type(GetUnitKV(a, 'From'))", "integer"},
        {"GetUnitKV(a, 'To')", "1"},
        {"math.type(GetUnitKV(a, 'Word'))", "nil"},
        {"GetUnitKV(a, 'Word')", "我们"},
        {"GetUnitKV(a)", ""},
    });
    // A unit the lattice lacks, or no unit at all, reads as "".
    const std::pair<const char*, const char*> misses[] = {
        {"GetUnitKV('(9,9)', 'POS')", "GetUnitKV Param Error!\n"},
        {"GetUnitKV('', 'From')", "GetUnitKV Param Error!\n"},
        {"GetUnitKV({}, 'POS')", "Param Error!\nGetUnitKV Param Error!\n"},
    };
    for (const auto& [call, printed] : misses) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(Eval(call), "") << call;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), printed) << call;
    }
    ExpectValues({
        {"GetUnitKVs(a, 'Sem')", "x,y"},
        {"GetUnitKVs(a).POS[1]", "r"},
        {"#GetUnitKVs('(9,9)')", "0"},
    });

    Run("AddGridKV('K', 'a;b c')");
    ExpectValues({
        {"GetGridKVs('K')", "a,b,c"},
        {"#GetGridKVs('(1,2)')", "0"},
        // A key ends at its first NUL, as stored keys do; an absent key has none.
        {"GetGridKVs('K\\0x')", "a,b,c"},
        {"#GetGridKVs('L')", "0"},
        // Unit attributes index themselves in the grid under key=value keys,
        // which the whole-grid listing leaves out.
        {"(function() for k in pairs(GetGridKVs()) do if k:find('=') then return k end end end)()", "nil"},
        {"GetGridKVs().K[2]", "b"},
    });
}

// A unit is named by its id text, as GetUnit gives it, or by any text the
// lattice reads as one: each reference names the unit whose word is given.
TEST_F(KeyValues, UnitReferencesReadAsIdTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {"(1,2)", "我们"},  {"(3,2)", "喜欢"},  {"(01,002)", "我们"}, {"( 1,2)", "我们"},
        {"(1,2", "我们"},   {"(1,2)x", "我们"}, {"(1,2\\0)", "我们"}, {"(1, 2)", "我们"},
        {"(1,9)", ""},       {"(9,2)", ""},       {"(1234567890,2)", ""}, {"(1;2)", ""},
    };
    for (const auto& [reference, word] : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(Eval(std::string("GetUnitKV('") + reference + "', 'Word')"), word) << reference;
        EXPECT_EQ(Eval(std::string("GetUnitKVs('") + reference + "', 'Word')"), word) << reference;
        testing::internal::GetCapturedStdout();
    }
}

// A number given for a key, a value or a unit reads as its text: an
// integer's digits, a float as the scripting engine writes it.
TEST_F(KeyValues, NumberArgumentsReadAsTheirText) {
    Run("AddUnitKV(a, 'N', 12) AddUnitKV(a, 7, -0.5) AddGridKV('I', 1 << 53) AddGridKV('F', 2^53)");
    ExpectValues({
        {"GetUnitKV(a, 'N')", "12"},
        {"GetUnitKV(a, 7)", "-0.5"},
        {"GetUnitKVs(a, '7')[1]", "-0.5"},
        {"GetGridKVs('I')", "9007199254740992"},
        {"GetGridKVs('F')", "9.007199254741e+15"},
    });
}

// GetUnitKV reads the number keys straight from the unit; its answer is the
// number GetUnitKVs gives as text, or 0 where that gives none, for words,
// characters, a column's placeholder and a unit of a span.
TEST_F(KeyValues, NumberKeysAgreeWithTheirTexts) {
    Run("AddUnitKV(a, 'GroupID', '7')");
    ExpectValues({
        {"(function()"
         "  for _, u in ipairs({a, b, '(0,1)', '(4,1)', '(2,0)', '(3,-2)'}) do"
         "    for _, k in ipairs({'From', 'To', 'ChunkID', 'ClauseID', 'GroupID'}) do"
         "      local text = GetUnitKVs(u, k)[1]"
         "      local want = text and tonumber(text) or 0"
         "      local got = GetUnitKV(u, k)"
         "      if got ~= want or math.type(got) ~= 'integer' then return u .. ' ' .. k end"
         "    end"
         "  end"
         "  return 'same'"
         "end)()",
         "same"},
        {"GetUnitKV(a, 'GroupID')", "7"},
        {"GetUnitKV(b, 'From')", "2"},
    });
}

TEST_F(KeyValues, RelationsOnUnitsAndInTheTable) {
    // AddRelation marks the units and records the relation in the table,
    // head first.
    Run("AddRelation(a, b, 'SBV')");
    ExpectValues({
        {"IsRelation(a, b, 'SBV')", "true"},
        {"IsRelation(b, a, 'SBV')", "false"},
        {"(function() local r = GetRelations()[1] return #GetRelations() .. r.U1 .. r.U2 .. r.R end)()",
         "1(1,2)(3,2)SBV"},
        {"GetUnitKV(a, 'USubDyn-SBV')", "(3,2)"},
        {"GetUnitKV(b, 'UHead')", "(1,2)"},
        {"GetUnitKV(b, 'RHeadDyn')", "SBV"},
    });
    Run("AddRelation(a, b, 'VOB', 'Src')");
    EXPECT_EQ(Eval("GetUnitKV(a, 'USubSrc')"), "(3,2)");

    Run("AddRelationKV(a, b, 'SBV', 'Dir', 'L')");
    ExpectValues({
        {"IsRelation(a, b, 'SBV')", "true"},
        {"IsRelation(a, b, 'SBV', 'Dir=L')", "true"},
        {"IsRelation(a, b, 'SBV', 'Dir=R')", "false"},
        {"GetRelationKVs(a, b, 'SBV').Dir[1]", "L"},
        {"GetRelationKVs(a, b, 'SBV', 'Dir')", "L"},
        {"#GetRelationKVs(b, a, 'SBV')", "0"},
        {"#GetRelations('Dir=L')", "1"},
        {"(function() local r = GetRelations('Dir=L')[1] return r.U1 .. r.U2 .. r.R end)()", "(1,2)(3,2)SBV"},
        {"#GetRelations('Dir=R')", "0"},
    });
    Run("AddRelationKV(b, a, 'ATT', 'Tag=x Far', '')");
    ExpectValues({
        {"#GetRelations()", "3"},
        {"GetRelations()[2].R .. GetRelations()[3].R", "VOBATT"},
        {"IsRelation(b, a, 'ATT', 'Tag=Far')", "true"},
    });
}

TEST_F(KeyValues, UnitsReachedByUnitExpressions) {
    Run("AddRelation(a, b, 'SBV') AddGridKV('URoot', b)");
    ExpectValues({
        {"GetUnits(b, 'UHeadDyn')", "(1,2)"},
        {"GetUnits(b, 'UHeadDyn', '[Word=我们]')", "(1,2)"},
        {"#GetUnits(b, 'UHeadDyn', 'Word=他们')", "0"},
        {"GetUnits(b, 'UHeadDyn:USubDyn')", "(3,2)"},
        {"#GetUnits('(9,9)', 'UHeadDyn')", "0"},
        {"GetUnits('URoot')", "(3,2)"},
        {"GetUnits('URoot:UHeadDyn')", "(1,2)"},
        {"#GetUnits(1, 2, 3, 4)", "0"},
    });
}

TEST_F(KeyValues, FeaturesAddUpIntoScores) {
    Run("AddRelationFeature(a, b, 'SBV', 'F1', 3) AddRelationFeature(a, b, 'SBV', 'F1', 3)");
    ExpectValues({
        {"GetRelationScore(a, b, 'SBV')", "6.0"},
        {"GetRelationFeatures(a, b, 'SBV').F1", "3"},
    });
    Run("AddRelationFeature(a, b, 'SBV', 'Score', '2') AddRelationFeature(a, b, 'SBV', 'Dist', 'far')");
    ExpectValues({
        {"GetRelationScore(a, b, 'SBV')", "8.0"},
        {"GetRelationKVs(a, b, 'SBV', 'Dist')", "far"},
        {"GetRelationFeatures(a, b, 'SBV').Dist", "nil"},
    });
    Run("AddRelationFeature(a, b, 'OBJ', 'F2')");
    ExpectValues({
        {"GetRelationFeatures(a, b, 'OBJ').F2", "0"},
        {"GetRelationScore(b, a, 'SBV')", "0.0"},
    });

    Run("AddUnitAttFeature(a, 'Role', 'F', 2) AddUnitAttFeature(a, 'Role', 'G', 5) AddUnitAttFeature(a, 'Role', 'H')");
    ExpectValues({
        {"GetUnitAttScore(a, 'Role')", "7.0"},
        {"GetUnitAttFeatures(a, 'Role').G", "5"},
        {"GetUnitAttFeatures(a, 'Role').H", "0"},
        {"GetUnitAttScore(b, 'Role')", "0.0"},
    });
    Run("AddUnitAttFeature('(9,9)', 'Role', 'F', 2)");
}

TEST_F(KeyValues, MisuseMessages) {
    ExpectPrinted({
        {"AddUnitKV(a, 'K')", "AddUnitKV Param Error!\n"},
        {"assert(GetUnitKV() == '')", "Param Error!\nGetUnitKV Param Error!\n"},
        {"assert(GetUnitKV('(9,9)', 'K') == '')", "GetUnitKV Param Error!\n"},
        {"AddRelation(a, b)", "AddRelation Param Error!\n"},
        {"AddRelationKV(a, b, 'R', 'K')", "AddRelationKV Param Error!\n"},
        {"assert(IsRelation(a, {}, 'R') == false)", "IsRelation Param Error!\n"},
        {"assert(#GetRelationKVs(a) == 0)", "GetRelationKVs Param Error!\n"},
        {"assert(#GetRelations('a', 'b') == 0)", "GetRelation Param Error!\n"},
        {"AddGridKV('K')", "AddGridKV Param Error!\n"},
        {"assert(#GetGridKVs('a', 'b') == 0)", "GetGridKVs Param Error!\n"},
        {"AddRelationFeature(a, b, 'R')", "AddRelationFeature Param Error!\n"},
        {"AddRelationFeature(a, b, 'R', 'F', 1, 2)", ""},
        {"AddUnitAttFeature(a, 'K', 'F', 'x')", ""},
    });
}

}  // namespace
}  // namespace zel
