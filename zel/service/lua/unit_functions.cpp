// Listing, finding, adding, merging and testing units.
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "zel/lattice/attribute_text.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/lua_slots.h"
#include "zel/rules/match/unit_expressions.h"
#include "zel/service/lua/action_args.h"
#include "zel/service/lua/action_functions.h"

namespace zel::actions {

namespace {

// Pushes by length rather than as a C string, so a text holding a NUL byte reaches Lua whole.
void PushText(lua_State* L, const std::string& text) { lua_pushlstring(L, text.data(), text.size()); }

// Identifiers of the units of column c after its leading placeholders.
void AppendColumnUnits(const CLattice& lattice, int c, std::vector<std::string>& ids) {
    // The loop starts at reservedUnits, so units 0 to reservedUnits-1 are never listed: with
    // reservedUnits 2 and unitCount 5 the ids are those of units 2, 3 and 4.
    const CCandidate& column = lattice.columns[static_cast<size_t>(c)];
    for (int i = lattice.reservedUnits; i < column.unitCount; ++i) ids.push_back(UnitIdText({c, i}));
}

// A lattice log line for a new unit, while the lattice logs.
void LogNewUnit(CLattice& lattice, const char* label, const std::string& id) {
    // The unit is looked up by the id text, so an empty id, as from a failed Reduce, writes
    // nothing unless that text names a unit.
    CUnit* unit = lattice.GetLatticeUnit(id.c_str());
    if (!lattice.logOn || !unit || !lattice.keyValues) return;
    const std::string line = std::string(label) + ":" + id + " Word:" + unit->Word + "\n";
    lattice.keyValues->Insert2KVEx("Log", line.c_str());
}

}  // namespace

// The form is chosen by the arguments: none lists every column, one integer one column, one text
// an expression, and two or three a path from a start unit with an optional condition; any other
// call, or one that finds nothing, pushes an empty list.
int GetUnits(lua_State* L) {
    const int n = lua_gettop(L);
    // Arguments after the first are read as texts without a test.
    for (int i = 2; i <= n && i <= 3; ++i) luaL_checkstring(L, i);
    CLattice* lattice = LatticeOf(L);
    if (!lattice) return 0;
    std::vector<std::string> ids;
    if (n == 0) {
        for (int c = 0; c < lattice->columnCount; ++c) AppendColumnUnits(*lattice, c, ids);
    } else if (n == 1 && IsInteger(L, 1)) {
        const lua_Integer c = lua_tointeger(L, 1);
        // A column out of range gives an empty list, not an error.
        if (c >= 0 && c < lattice->columnCount) AppendColumnUnits(*lattice, static_cast<int>(c), ids);
    } else if (n == 1 && IsText(L, 1)) {
        std::string expression = TextArg(L, 1);
        // Only a text that starts with "URoot" and has no '=' is a root expression: "URoot" goes
        // to RootExpress2Units, while "URoot=x" is searched as key-values.
        const bool isRoot = expression.rfind("URoot", 0) == 0 && expression.find('=') == std::string::npos;
        if (!isRoot) {
            TransferKV(expression);
            int count = 0;
            lattice->GetUnitByKV(0, lattice->columnCount - 1, expression.c_str(), ids, count);
            // The search reports how many ids it found, and the list keeps just that many.
            ids.resize(static_cast<size_t>(count));
        } else {
            RootExpress2Units(*lattice, expression, ids);
        }
    } else if (n == 2 || n == 3) {
        const std::string start = TextArg(L, 1);
        // With two arguments the condition is empty, and it still passes through TransferKV.
        std::string condition = n == 3 ? TextArg(L, 3) : "";
        TransferKV(condition);
        // A start text that names no unit leaves the list empty.
        if (CUnit* unit = lattice->GetLatticeUnit(start.c_str()))
            UExpress2UnitsCondition(*lattice, *unit, TextArg(L, 2), condition, ids);
    }
    PushList(L, ids);
    return 1;
}

// Pushes the id of the unit found, or "" when the arguments match no form or name no unit.
int GetUnit(lua_State* L) {
    const int n = lua_gettop(L);
    CLattice* lattice = LatticeOf(L);
    if (!lattice) return 0;
    UnitId id;
    bool found = false;
    if (n == 2 && IsInteger(L, 1) && IsInteger(L, 2)) {
        const lua_Integer c = lua_tointeger(L, 1), i = lua_tointeger(L, 2);
        // Both indices are checked before the cast; unlike the listings, index 0 and the other
        // reserved units can be named here.
        found = c >= 0 && c < lattice->columnCount && i >= 0 && i < lattice->columns[static_cast<size_t>(c)].unitCount;
        if (found) id = {static_cast<int>(c), static_cast<int>(i)};
    } else if (n == 1 && IsInteger(L, 1)) {
        const lua_Integer position = lua_tointeger(L, 1);
        // The position is kept within the int range before the cast, so a Lua integer such as 2^32
        // + 1 cannot wrap into a small valid position.
        found = position >= INT_MIN && position <= INT_MAX && lattice->PathUnit(static_cast<int>(position), id);
    } else if (n == 1 && lua_type(L, 1) == LUA_TSTRING) {
        const std::string reference = TextArg(L, 1);
        int from = 0, to = 0;
        // Only a text starting with '$' names a tag; the rest of the text is looked up on the
        // match path, and the unit at the tag's start is returned.
        found = reference.rfind('$', 0) == 0 &&
                lattice->GetTagNoInfo(reference.c_str() + 1, from, to, lattice->matchPath, lattice->pathLength) &&
                lattice->PathUnit(from, id);
    } else if (n == 1 && lua_type(L, 1) != LUA_TNUMBER) {
        // A single argument that is neither a number nor a string, such as nil or a table, gives
        // the unit at path position 0; a non-integer number such as 1.5 gives "".
        found = lattice->PathUnit(0, id);
    }
    if (found)
        PushUnitId(L, id);
    else
        lua_pushliteral(L, "");
    return 1;
}

// Outer keys run from 1 to columnCount, while inner keys are the raw unit indices: with
// reservedUnits 1 a column's ids sit at keys 1, 2 and so on, and key 0 stays empty.
int GetLatticeInfo(lua_State* L) {
    CLattice* lattice = LatticeOf(L);
    if (!lattice) return 0;
    lua_createtable(L, lattice->columnCount, 0);
    for (int c = 0; c < lattice->columnCount; ++c) {
        const CCandidate& column = lattice->columns[static_cast<size_t>(c)];
        lua_createtable(L, column.unitCount, 0);
        for (int i = lattice->reservedUnits; i < column.unitCount; ++i) {
            PushText(L, UnitIdText({c, i}));
            lua_rawseti(L, -2, i);
        }
        lua_rawseti(L, -2, c + 1);
    }
    return 1;
}

// Two or three arguments add a word, chunk or phrase to a column; one "(...)" text calls
// AddNewUnit with the named unit's To, an empty word and kind 0. The new id is pushed, or "" when
// nothing was added.
int AddUnit(lua_State* L) {
    const int n = lua_gettop(L);
    lua_Integer column = 0;
    const char* word = nullptr;
    if (n == 2 || n == 3) {
        // These checks raise a Lua error for a wrong type before the lattice is looked at.
        column = luaL_checkinteger(L, 1);
        word = luaL_checkstring(L, 2);
    }
    CLattice* lattice = LatticeOf(L);
    if (!lattice) return 0;
    std::string id;
    if (word) {
        int kind = kUnitWord;
        if (n == 3 && lua_type(L, 3) == LUA_TSTRING) {
            const std::string name = TextArg(L, 3);
            // A kind name other than "Chunk" or "Phrase" keeps the word kind.
            if (name == "Chunk") kind = kUnitChunk;
            if (name == "Phrase") kind = kUnitPhrase;
        }
        if (column >= 0 && column < lattice->columnCount)
            lattice->AddNewUnit(static_cast<int>(column), word, kind, id, -1, true, "");
    } else if (n == 1 && lua_type(L, 1) == LUA_TSTRING) {
        const std::string named = TextArg(L, 1);
        // An empty name reads the string's terminating NUL here, so it names no unit.
        CUnit* unit = named[0] == '(' ? lattice->GetLatticeUnit(named.c_str()) : nullptr;
        if (unit) lattice->AddNewUnit(unit->To, "", 0, id, -1, false, "");
    }
    PushText(L, id);
    return 1;
}

int Reduce(lua_State* L) {
    CLattice* lattice = LatticeOf(L);
    if (!lattice) return 0;
    std::string id;
    // The reduction runs only with exactly two integers and a net set on the state.
    if (lua_gettop(L) == 2 && IsInteger(L, 1) && IsInteger(L, 2) && lua_getnet(L)) {
        if (!lattice->Reduce(static_cast<int>(lua_tointeger(L, 1)), static_cast<int>(lua_tointeger(L, 2)), id))
            id.clear();
    }
    LogNewUnit(*lattice, "Reduce", id);
    PushText(L, id);
    return 1;
}

// Pushes false when no unit and condition could be read; otherwise the condition passes through
// TransferKV before the unit's attributes are checked against it.
int IsUnit(lua_State* L) {
    CUnit* unit = nullptr;
    std::string condition;
    bool holds = false;
    if (GetSetUnitInfo(L, unit, condition)) {
        TransferKV(condition);
        holds = unit->CheckAtt(condition.c_str());
    }
    lua_pushboolean(L, holds);
    return 1;
}

}  // namespace zel::actions
