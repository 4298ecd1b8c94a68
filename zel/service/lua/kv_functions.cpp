// Unit attributes, lattice-wide key-values and the lattice log.
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "zel/lattice/lattice.h"
#include "zel/service/lua/action_args.h"
#include "zel/service/lua/action_functions.h"

namespace zel::actions {

namespace {

// Keys whose first value GetUnitKV hands back as an integer.
bool IsNumberKey(std::string_view key) {
    return key == "From" || key == "To" || key == "GroupID" || key == "ChunkID" || key == "ClauseID";
}

// The integer GetUnitKV hands back for a number key held in the unit's own
// fields, read from them rather than from the text GetKVs would make (0
// where GetKVs gives no value). Actions read From and To all the time.
bool FieldNumber(const CUnit& unit, std::string_view key, int& number) {
    if (key == "From")
        number = unit.From < 0 ? 0 : unit.id.second < 0 ? unit.id.second + unit.To + 1 : unit.From;
    else if (key == "To")
        number = unit.To < 0 ? 0 : unit.To;
    else if (key == "ChunkID")
        number = unit.ChunkID == -1 ? 0 : unit.ChunkID;
    else if (key == "ClauseID")
        number = unit.ClauseID;
    else
        return false;
    return true;
}

// Pushes what GetUnitKV answers for the unit's key (whose text ends with a
// NUL): a number key's value as an integer, another key's first value, or "".
int PushUnitValue(lua_State* L, CUnit& unit, std::string_view key) {
    int number = 0;
    if (FieldNumber(unit, key, number)) {
        lua_pushinteger(L, number);
        return 1;
    }
    // Values are overwritten in place, so the strings keep their room from
    // one read to the next.
    thread_local std::vector<std::string> values;
    int count = 0;
    unit.GetKVs(key.data(), values, count);
    if (IsNumberKey(key))
        lua_pushinteger(L, count > 0 ? std::atoi(values[0].c_str()) : 0);
    else if (count > 0)
        lua_pushlstring(L, values[0].data(), values[0].size());
    else
        lua_pushstring(L, "");
    return 1;
}

int UnitKVParamError(lua_State* L) {
    ParamError("GetUnitKV Param Error!");
    lua_pushstring(L, "");
    return 1;
}

}  // namespace

int AddUnitKV(lua_State* L) {
    CLattice* lattice = LatticeOf(L);
    if (!lattice) return 0;
    if (lua_gettop(L) != 3 || !IsText(L, 1) || !IsText(L, 2) || !IsText(L, 3)) {
        ParamError("AddUnitKV Param Error!");
        return 0;
    }
    if (CUnit* unit = lattice->GetLatticeUnit(ArgText(L, 1).c_str()))
        unit->Insert2UnitKV(ArgText(L, 2).c_str(), ArgText(L, 3).c_str());
    return 0;
}

int GetUnitKVs(lua_State* L) {
    const int n = lua_gettop(L);
    CUnit* unit = nullptr;
    std::string key;
    if (!GetSetUnitInfo(L, unit, key)) {
        lua_newtable(L);
        return 1;
    }
    if (n == 1) {
        std::map<std::string, std::vector<std::string>> values;
        unit->CollectKVInfoEx(values);
        PushListMap(L, values);
        return 1;
    }
    std::vector<std::string> values;
    int count = 0;
    unit->GetKVs(key.c_str(), values, count);
    PushList(L, values, count);
    return 1;
}

int GetUnitKV(lua_State* L) {
    const int n = lua_gettop(L);
    // The common call, a unit and a key text, reads both in place.
    if (n == 2 && lua_type(L, 2) == LUA_TSTRING && IsText(L, 1)) {
        CLattice* lattice = LatticeOf(L);
        CUnit* unit = lattice ? UnitOfArg(L, *lattice, 1) : nullptr;
        if (!unit) return UnitKVParamError(L);
        size_t size = 0;
        const char* key = lua_tolstring(L, 2, &size);
        return PushUnitValue(L, *unit, {key, size});
    }
    CUnit* unit = nullptr;
    std::string key;
    if (!GetSetUnitInfo(L, unit, key)) return UnitKVParamError(L);
    if (n == 1) {
        lua_pushstring(L, "");
        return 1;
    }
    return PushUnitValue(L, *unit, key);
}

int AddLatticeKV(lua_State* L) {
    CLattice* lattice = LatticeOf(L);
    if (!lattice) return 0;
    if (lua_gettop(L) != 2 || !IsText(L, 1) || !IsText(L, 2)) {
        ParamError("AddGridKV Param Error!");
        return 0;
    }
    if (lattice->keyValues) lattice->keyValues->Insert2KV(ArgText(L, 1).c_str(), ArgText(L, 2).c_str());
    return 0;
}

int GetLatticeKVs(lua_State* L) {
    const int n = lua_gettop(L);
    CLattice* lattice = LatticeOf(L);
    if (!lattice) return 0;
    if (n >= 2) {
        ParamError("GetGridKVs Param Error!");
        lua_newtable(L);
        return 1;
    }
    if (!lattice->keyValues || (n == 1 && !IsText(L, 1))) {
        lua_newtable(L);
        return 1;
    }
    if (n == 0) {
        std::map<std::string, std::vector<std::string>> values;
        lattice->keyValues->CollectKVInfoEx(values);
        // Index entries (key=value -> units) are the lattice's own business.
        for (auto it = values.begin(); it != values.end();)
            it = it->first.find('=') == std::string::npos ? std::next(it) : values.erase(it);
        PushListMap(L, values);
        return 1;
    }
    // The values go to the list from where the table holds them.
    // The key ends at its first NUL, as a stored key does.
    const ArgText argument(L, 1);
    const std::string_view key(argument.c_str());
    const CKVTable* values = key.empty() || key[0] != '(' ? lattice->keyValues->ValueSetOf(key) : nullptr;
    const int count = values ? values->size() : 0;
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        const std::string& value = values->IntKeyAt(i);
        lua_pushlstring(L, value.data(), value.size());
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int GetLogs(lua_State* L) {
    CLattice* lattice = LatticeOf(L);
    if (!lattice) return 0;
    std::vector<std::string> lines;
    lattice->CollectLog(lines);
    PushList(L, lines);
    return 1;
}

}  // namespace zel::actions
