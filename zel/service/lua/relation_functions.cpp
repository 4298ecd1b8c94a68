// Relations between units: on the units themselves, and as records with
// attribute text in the lattice's relation table.
#include <map>
#include <string>
#include <vector>

#include "zel/lattice/kv_table.h"
#include "zel/lattice/lattice.h"
#include "zel/service/lua/action_args.h"
#include "zel/service/lua/action_functions.h"

namespace zel::actions {

namespace {

// With n = 0 there is nothing to check, so the result is true.
bool AllTexts(lua_State* L, int n) {
    for (int i = 1; i <= n; ++i)
        if (!IsText(L, i)) return false;
    return true;
}

// The attribute text of relation u1+u2+rel, loaded into table; false when
// the relation is not recorded.
bool LoadRelation(lua_State* L, CLattice& lattice, CKVTable& table) {
    // The three arguments are passed as text; a null result means the relation has no record.
    const char* text =
        lattice.GetRelationKVStr(TextArg(L, 1).c_str(), TextArg(L, 2).c_str(), TextArg(L, 3).c_str());
    if (!text) return false;
    table.Insert2KV(text);
    return true;
}

// SplitRelation splits a relation key into its head, dependent and name; these are pushed as a
// table with fields U1, U2 and R.
void PushRelation(lua_State* L, const char* key) {
    std::string head, dependent, name;
    SplitRelation(key, head, dependent, name);
    lua_createtable(L, 0, 3);
    lua_pushlstring(L, head.data(), head.size());
    lua_setfield(L, -2, "U1");
    lua_pushlstring(L, dependent.data(), dependent.size());
    lua_setfield(L, -2, "U2");
    lua_pushlstring(L, name.data(), name.size());
    lua_setfield(L, -2, "R");
}

}  // namespace

// Takes three or four text arguments. The source is the fourth argument, or else the running
// network's ST parameter, or "Dyn" when that is empty. If either unit does not resolve, nothing is
// recorded. The relation is written on both units, with true for the head and false for the
// dependent, and then into the lattice's relation table.
int AddRelation(lua_State* L) {
    const int n = lua_gettop(L);
    CLattice* lattice = LatticeOf(L);
    if (!lattice) return 0;
    if ((n != 3 && n != 4) || !AllTexts(L, n)) {
        ParamError("AddRelation Param Error!");
        return 0;
    }
    const std::string head = TextArg(L, 1), dependent = TextArg(L, 2), name = TextArg(L, 3);
    std::string source = n == 4 ? TextArg(L, 4) : RunningNetParam(L, "ST");
    if (n == 3 && source.empty()) source = "Dyn";
    CUnit* headUnit = lattice->GetLatticeUnit(head.c_str());
    CUnit* dependentUnit = lattice->GetLatticeUnit(dependent.c_str());
    if (!headUnit || !dependentUnit) return 0;
    headUnit->InsertRelationInfo(dependent.c_str(), source.c_str(), "", name.c_str(), true);
    dependentUnit->InsertRelationInfo(head.c_str(), source.c_str(), "", name.c_str(), false);
    // The relation table is what GetRelations, IsRelation and the host's
    // queries read: a relation a rule found is recorded there too.
    lattice->AddRelation(UnitIdText(headUnit->id).c_str(), UnitIdText(dependentUnit->id).c_str(), name.c_str());
    return 0;
}

// The five texts are passed unchanged to the lattice; nothing is returned to Lua.
int AddRelationKV(lua_State* L) {
    CLattice* lattice = LatticeOf(L);
    if (!lattice) return 0;
    if (lua_gettop(L) != 5 || !AllTexts(L, 5)) {
        ParamError("AddRelationKV Param Error!");
        return 0;
    }
    lattice->AddRelationKV(TextArg(L, 1).c_str(), TextArg(L, 2).c_str(), TextArg(L, 3).c_str(),
                           TextArg(L, 4).c_str(), TextArg(L, 5).c_str());
    return 0;
}

// Returns whether the relation is recorded. With a fourth argument, that text must also pass
// CheckExp against the relation's attributes. A misuse returns false after the message is printed.
int IsRelation(lua_State* L) {
    const int n = lua_gettop(L);
    CLattice* lattice = LatticeOf(L);
    if (!lattice) return 0;
    if ((n != 3 && n != 4) || !AllTexts(L, n)) {
        ParamError("IsRelation Param Error!");
        lua_pushboolean(L, 0);
        return 1;
    }
    CKVTable attributes;
    bool holds = LoadRelation(L, *lattice, attributes);
    if (holds && n == 4) holds = attributes.CheckExp(TextArg(L, 4).c_str());
    lua_pushboolean(L, holds);
    return 1;
}

// With a fourth argument, returns the list of values stored under that key. Otherwise returns
// every attribute as a map of lists.
int GetRelationKVs(lua_State* L) {
    const int n = lua_gettop(L);
    CLattice* lattice = LatticeOf(L);
    if (!lattice) return 0;
    if ((n != 3 && n != 4) || !AllTexts(L, n)) {
        ParamError("GetRelationKVs Param Error!");
        lua_newtable(L);
        return 1;
    }
    CKVTable attributes;
    if (!LoadRelation(L, *lattice, attributes)) {
        lua_newtable(L);
        return 1;
    }
    if (n == 4) {
        std::vector<std::string> values;
        int count = 0;
        attributes.GetKVs(TextArg(L, 4).c_str(), values, count);
        PushList(L, values, count);
        return 1;
    }
    std::map<std::string, std::vector<std::string>> values;
    attributes.CollectKVInfoEx(values);
    // Keys that contain '=' are removed, the same rule GetLatticeKVs applies to the lattice's
    // key-values.
    for (auto it = values.begin(); it != values.end();)
        it = it->first.find('=') == std::string::npos ? std::next(it) : values.erase(it);
    PushListMap(L, values);
    return 1;
}

// With no argument, returns every record of the relation table. With one text argument, returns
// the keys stored in the lattice's key-values under that text followed by "@"; for example,
// "(0,1)" reads the key "(0,1)@".
int GetRelations(lua_State* L) {
    const int n = lua_gettop(L);
    CLattice* lattice = LatticeOf(L);
    if (!lattice) return 0;
    if (n >= 2 || (n == 1 && !IsText(L, 1))) {
        ParamError("GetRelation Param Error!");
        lua_newtable(L);
        return 1;
    }
    lua_newtable(L);
    // When there is no relation table, the table is returned empty, even for the one-argument
    // form, which reads keyValues instead.
    if (!lattice->relations) return 1;
    if (n == 0) {
        const CKVTable& table = *lattice->relations;
        for (int i = 0; i < table.RelationCount(); ++i) {
            PushRelation(L, table.RelationAt(i).key.c_str());
            lua_rawseti(L, -2, i + 1);
        }
        return 1;
    }
    std::vector<std::string> keys;
    int count = 0;
    if (lattice->keyValues) lattice->keyValues->GetKVs((TextArg(L, 1) + "@").c_str(), keys, count);
    for (int i = 0; i < count; ++i) {
        PushRelation(L, keys[static_cast<size_t>(i)].c_str());
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

}  // namespace zel::actions
