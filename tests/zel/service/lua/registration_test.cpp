/*
 * Checks RegistFunc's registration on two kinds of state. Every name in kNameRows must be a C
 * function global, and each name in a row must be the same closure as the row's first name. All
 * the functions must share one first upvalue, a table of unit id texts. The tests use the
 * ActionTest lattice's state and a fresh NewLuaState with no lattice behind it.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "tests/zel/service/lua/action_fixture.h"
#include "zel/lattice/lua_slots.h"

namespace zel {
namespace {

// Names of one row are served by one function.
const std::vector<std::vector<std::string>> kNameRows = {
    {"SetLexicon", "Lexicon"}, {"AddStructure", "Structure"}, {"CallService", "Service"},
    {"SetText", "InputText", "AddText"}, {"GetText"}, {"GetGraphPath"}, {"GetUnits"}, {"Reduce"}, {"AddUnit"},
    {"IsUnit"}, {"IsRelation"}, {"GetFSANode"}, {"GetWord"}, {"GetUnit", "GetUnitFSA", "GetFSAUnit"},
    {"GetGrid"}, {"AddUnitKV"}, {"GetUnitKVs"}, {"GetUnitKV"}, {"AddRelation"}, {"AddRelationKV"},
    {"GetRelationKVs"}, {"GetRelations"}, {"AddGridKV"}, {"GetGridKVs"}, {"GB2UTF8"}, {"UTF82GB"},
    {"Ban2Quan"}, {"Quan2Ban"}, {"GetLog", "GetLogs"}, {"AddRelationFeature"}, {"GetRelationFeatures"},
    {"GetRelationScore"}, {"AddUnitAttFeature"}, {"GetUnitAttFeatures"}, {"GetUnitAttScore"}, {"WebPrint"},
    {"SetHeadWord"}, {"SetHead"}, {"GetHead"}, {"GetHeadWord"}, {"Return"}, {"GetReturn"}, {"GetChildren"},
    {"GetParents"}, {"GetTreeInfo"}, {"GetParam"}, {"Relate"}, {"GetFSAs", "GetRuleSets"}, {"GetSTree"},
    {"RTree", "CreateRT"}, {"GetRTree"}, {"GetRT"}, {"IsRTNode", "GetRTNode"}, {"GetRTNodeFromTo", "GetRTFromTo"},
    {"GetRTParent"}, {"GetRTChild"}, {"GetRTTreeNum"}, {"GetRTNodeNum"}, {"GetPrefix"}, {"GetSuffix"},
    {"GetTableKVs", "GetTableItemKVs"}, {"IsTable", "LookupTable"}, {"GetTableItems"}, {"GetTableKVItems"},
    {"GetTableWordItems"}, {"IsBeg"}, {"IsEnd"}, {"IsIn"}, {"IsEqu"},
};

using Registration = ActionTest;

TEST_F(Registration, EveryNameIsAFunctionAndAliasesShareOne) {
    for (const auto& row : kNameRows) {
        for (const std::string& name : row) {
            lua_getglobal(L, name.c_str());
            EXPECT_TRUE(lua_iscfunction(L, -1)) << name;
            lua_getglobal(L, row[0].c_str());
            // Index -1 holds the row's first name and -2 the name under test; raw equality means
            // one closure, not two equal ones.
            EXPECT_TRUE(lua_rawequal(L, -1, -2)) << name << " is not " << row[0];
            lua_pop(L, 2);
        }
    }
    // Names in different rows are separate functions.
    EXPECT_EQ(Eval("GetUnit == GetText"), "false");
    // Made as an action first reads them, the functions still share one
    // table of unit id texts.
    EXPECT_EQ(Eval("type(select(2, debug.getupvalue(AddUnit, 1))) == 'table' and "
                   "select(2, debug.getupvalue(AddUnit, 1)) == select(2, debug.getupvalue(GetText, 1))"),
              "true");
}

TEST(RegistFunc, RegistersOnAnyStateAndRefusesNone) {
    // A null state is refused with -1, and success returns 1.
    EXPECT_EQ(RegistFunc(nullptr), -1);
    lua_State* L = NewLuaState();
    EXPECT_EQ(RegistFunc(L), 1);
    // Registration leaves nothing on the stack.
    EXPECT_EQ(lua_gettop(L), 0);
    // Without a lattice the functions do nothing and fail nothing.
    EXPECT_EQ(luaL_dostring(L, "AddUnit(1, 'x') GetUnits() RTree() return Return('x')"), LUA_OK);
    lua_close(L);
}

// Registered at once, as made on first read: an alias is its first name's
// closure, and the functions share one table of unit id texts.
TEST(RegistFunc, AliasesAreOneClosureAndAllShareTheUnitIdTexts) {
    lua_State* L = NewLuaState();
    ASSERT_EQ(RegistFunc(L), 1);
    for (const auto& row : kNameRows) {
        lua_getglobal(L, row[0].c_str());
        ASSERT_TRUE(lua_iscfunction(L, -1)) << row[0];
        ASSERT_NE(lua_getupvalue(L, -1, 1), nullptr) << row[0];
        lua_getglobal(L, "GetText");
        lua_getupvalue(L, -1, 1);
        // The stack now holds the row's function, its upvalue, GetText and GetText's upvalue, so
        // -3 is the row's upvalue and -1 is GetText's.
        EXPECT_TRUE(lua_istable(L, -1) && lua_rawequal(L, -1, -3)) << row[0];
        lua_pop(L, 3);
        for (const std::string& alias : row) {
            lua_getglobal(L, alias.c_str());
            EXPECT_TRUE(lua_rawequal(L, -1, -2)) << alias << " is not " << row[0];
            lua_pop(L, 1);
        }
        // This pops the row's function, which stayed below each alias compared.
        lua_pop(L, 1);
    }
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);
}

}  // namespace
}  // namespace zel
