#include "zel/service/lua/regist_func.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <vector>

#include <lua.hpp>

#include "common/lua/lua_lazy_globals.h"
#include "zel/lattice/scripting_hooks.h"
#include "zel/rules/net/rule_net.h"
#include "zel/service/lua/bt_functions.h"
#include "zel/service/lua/action_functions.h"

namespace zel {

namespace {

using namespace actions;

// No C++ exception may cross into the scripting engine: one raised by a
// function (memory running out) becomes a Lua error of the calling action.
template <lua_CFunction Function>
int Guarded(lua_State* L) {
    char reason[128];  // each handler below writes it
    try {
        return Function(L);
    } catch (const std::exception& error) {
        std::snprintf(reason, sizeof reason, "%s", error.what());
    } catch (...) {
        std::snprintf(reason, sizeof reason, "unknown failure");
    }
    // Raised only here, where no C++ object is left to destroy.
    return luaL_error(L, "%s", reason);
}

struct ActionName {
    const char* name;
    lua_CFunction function;
};

// In registration order; aliases follow the first name of their function.
const ActionName kActions[] = {
    {"GetPrefix", Guarded<Prefix>},
    {"GetSuffix", Guarded<Suffix>},
    {"SetLexicon", Guarded<Lexicon>},
    {"Lexicon", Guarded<Lexicon>},
    {"AddStructure", Guarded<Structure>},
    {"Structure", Guarded<Structure>},
    {"CallService", Guarded<Server>},
    {"Service", Guarded<Server>},
    {"SetText", Guarded<SetSentence>},
    {"InputText", Guarded<SetSentence>},
    {"AddText", Guarded<SetSentence>},
    {"GetText", Guarded<GetSentence>},
    {"GetParam", Guarded<GetParam>},
    {"GetGraphPath", Guarded<GetGraphPath>},
    {"Relate", Guarded<Relate>},
    {"GetUnits", Guarded<GetUnits>},
    {"Reduce", Guarded<Reduce>},
    {"AddUnit", Guarded<AddUnit>},
    {"IsUnit", Guarded<IsUnit>},
    {"IsRelation", Guarded<IsRelation>},
    {"GetFSANode", Guarded<GetNo>},
    {"GetWord", Guarded<GetWord>},
    {"GetUnit", Guarded<GetUnit>},
    {"GetUnitFSA", Guarded<GetUnit>},
    {"GetFSAUnit", Guarded<GetUnit>},
    {"GetGrid", Guarded<GetLatticeInfo>},
    {"AddUnitKV", Guarded<AddUnitKV>},
    {"GetUnitKVs", Guarded<GetUnitKVs>},
    {"GetUnitKV", Guarded<GetUnitKV>},
    {"AddRelation", Guarded<AddRelation>},
    {"AddRelationKV", Guarded<AddRelationKV>},
    {"GetRelationKVs", Guarded<GetRelationKVs>},
    {"GetRelations", Guarded<GetRelations>},
    {"AddGridKV", Guarded<AddLatticeKV>},
    {"GetGridKVs", Guarded<GetLatticeKVs>},
    {"GB2UTF8", Guarded<GB2UTF8>},
    {"UTF82GB", Guarded<UTF82GB>},
    {"Ban2Quan", Guarded<Ban2Quan>},
    {"Quan2Ban", Guarded<Quan2Ban>},
    {"GetTableKVs", Guarded<GetTableKVs>},
    {"GetTableItemKVs", Guarded<GetTableKVs>},
    {"IsTable", Guarded<IsTable>},
    {"LookupTable", Guarded<IsTable>},
    {"GetTableItems", Guarded<GetTableItems>},
    {"RTree", Guarded<CreateBTEx>},
    {"CreateRT", Guarded<CreateBTEx>},
    {"GetLog", Guarded<GetLogs>},
    {"GetLogs", Guarded<GetLogs>},
    {"AddRelationFeature", Guarded<AddRelationFeature>},
    {"GetRelationFeatures", Guarded<GetRelationFeatures>},
    {"GetRelationScore", Guarded<GetRelationScore>},
    {"AddUnitAttFeature", Guarded<AddUnitAttFeature>},
    {"GetUnitAttFeatures", Guarded<GetUnitAttFeatures>},
    {"GetUnitAttScore", Guarded<GetUnitAttScore>},
    {"GetTableKVItems", Guarded<GetTableKVItems>},
    {"GetTableWordItems", Guarded<GetTableWordItems>},
    {"IsBeg", Guarded<IsStrBegin>},
    {"IsEnd", Guarded<IsStrEnd>},
    {"IsIn", Guarded<IsStrIn>},
    {"IsEqu", Guarded<IsStrEqu>},
    {"WebPrint", Guarded<WebPrint>},
    {"GetFSAs", Guarded<GetRuleSet>},
    {"GetRuleSets", Guarded<GetRuleSet>},
    {"SetHeadWord", Guarded<SetHeadWord>},
    {"SetHead", Guarded<SetHead>},
    {"GetHead", Guarded<GetHead>},
    {"GetHeadWord", Guarded<GetHeadWord>},
    {"GetSTree", Guarded<GetTreeEx>},
    {"Return", Guarded<actions::Return>},
    {"GetReturn", Guarded<GetReturn>},
    {"RunFSA", Guarded<FSA>},
    {"FSA", Guarded<FSA>},
    {"AddFSA", Guarded<AddRuleSet>},
    {"AddRuleSet", Guarded<AddRuleSet>},
    {"Parse", Guarded<Parse>},
    {"GetChildren", Guarded<GetChildren>},
    {"GetParents", Guarded<GetParents>},
    {"GetRTree", Guarded<GetTreeEx_RT>},
    {"IsRTNode", Guarded<GetBTNode>},
    {"GetRTNode", Guarded<GetBTNode>},
    {"GetTreeInfo", Guarded<GetTree>},
    {"GetRTNodeFromTo", Guarded<GetBTNodeFromTo>},
    {"GetRTFromTo", Guarded<GetBTNodeFromTo>},
    {"GetRT", Guarded<GetBT>},
    {"GetRTParent", Guarded<GetBTParent>},
    {"GetRTChild", Guarded<GetBTChild>},
    {"GetRTTreeNum", Guarded<GetBTTreeNum>},
    {"GetRTNodeNum", Guarded<GetBTNodeNum>},
};

// The registry key of a state's action closures: one per function, under
// its first name, beside the table of unit id strings they share at 1.
const char kActionClosures = 0;

// Pushes the closure of action: an alias is the very closure of its first
// name, so that the two compare equal, and all share one upvalue, the table
// of unit id strings (PushUnitId), found without a lookup.
void PushAction(lua_State* L, const ActionName& action) {
    const ActionName* first = kActions;
    while (first->function != action.function) ++first;
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kActionClosures) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_createtable(L, 1, 0);
        lua_createtable(L, 0, 0);
        lua_rawseti(L, -2, 1);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kActionClosures);
    }
    if (lua_getfield(L, -1, first->name) != LUA_TFUNCTION) {
        lua_pop(L, 1);
        lua_rawgeti(L, -1, 1);
        lua_pushcclosure(L, first->function, 1);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, first->name);
    }
    lua_remove(L, -2);
}

// Made global (its name at 1) -> the action's closure.
int MakeAction(lua_State* L) {
    const char* name = lua_tostring(L, 1);
    const ActionName* action = std::find_if(std::begin(kActions), std::end(kActions),
                                            [name](const ActionName& a) { return std::strcmp(a.name, name) == 0; });
    if (action == std::end(kActions)) return 0;
    PushAction(L, *action);
    return 1;
}

const std::vector<qz::LazyGlobal>* ActionsOnFirstUse() {
    static const std::vector<qz::LazyGlobal> actions = [] {
        std::vector<qz::LazyGlobal> list;
        for (const ActionName& action : kActions) list.push_back({action.name, MakeAction, false, true});
        return list;
    }();
    return &actions;
}

const char* NameOfRuleNet(const void* net) { return static_cast<const CRuleNet*>(net)->name.c_str(); }

// New lattice states get the functions, and failing actions are reported
// under their network's name, as soon as this file is linked in.
[[maybe_unused]] const bool kInstalled =
    (SetActionGlobals(ActionsOnFirstUse()), SetRuleNetNamer(NameOfRuleNet), true);

}  // namespace

int RegistFunc(lua_State* L) {
    if (!L) return -1;
    for (const ActionName& action : kActions) {
        PushAction(L, action);
        lua_setglobal(L, action.name);
    }
    return 1;
}

}  // namespace zel
