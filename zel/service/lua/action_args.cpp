#include "zel/service/lua/action_args.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "zel/lattice/lattice.h"
#include "zel/lattice/lua_slots.h"

namespace zel::actions {

namespace {

// The table holds the ids of units below these bounds: the units a rule
// matches in sentences of common length, at a few hundred kilobytes at most.
constexpr int kIdColumns = 1024;
constexpr int kIdIndexes = 32;

void PushIdText(lua_State* L, const std::pair<int, int>& id) {
    // Room for two ints and the three marks.
    char text[32];
    text[0] = '(';
    char* comma = std::to_chars(text + 1, text + 12, id.first).ptr;
    *comma = ',';
    char* close = std::to_chars(comma + 1, comma + 12, id.second).ptr;
    *close = ')';
    lua_pushlstring(L, text, static_cast<size_t>(close + 1 - text));
}

// A number of at most nine plain digits at p, p moved past it; false for
// none or a longer one. The text goes on past the digits (to its ')').
bool ReadSmallNumber(const char*& p, int& value) {
    constexpr std::ptrdiff_t kSafeDigits = 9;
    const char* start = p;
    // Unsigned: a long number wraps, harmlessly, before it is refused.
    unsigned number = 0;
    for (unsigned digit; (digit = static_cast<unsigned>(*p - '0')) < 10; ++p) number = number * 10 + digit;
    value = static_cast<int>(number);
    return p > start && p - start <= kSafeDigits;
}

// Whether text is "(c,i)" with both numbers plain digits, as PushIdText
// writes them; any other form is left to the lattice's general reading.
bool ReadIdText(const char* text, size_t size, std::pair<int, int>& id) {
    if (size < 5 || text[0] != '(' || text[size - 1] != ')') return false;
    const char* p = text + 1;
    return ReadSmallNumber(p, id.first) && *p++ == ',' && ReadSmallNumber(p, id.second) && p == text + size - 1;
}

}  // namespace

void PushUnitId(lua_State* L, const std::pair<int, int>& id) {
    const auto [column, index] = id;
    const int ids = lua_upvalueindex(1);
    if (column < 0 || column >= kIdColumns || index < 0 || index >= kIdIndexes || lua_type(L, ids) != LUA_TTABLE) {
        PushIdText(L, id);
        return;
    }
    const lua_Integer slot = static_cast<lua_Integer>(column) * kIdIndexes + index + 1;
    if (lua_rawgeti(L, ids, slot) != LUA_TSTRING) {
        lua_pop(L, 1);
        PushIdText(L, id);
        lua_pushvalue(L, -1);
        lua_rawseti(L, ids, slot);
    }
}

CUnit* UnitOfArg(lua_State* L, CLattice& lattice, int i) {
    std::pair<int, int> id;
    size_t size = 0;
    const char* text = lua_type(L, i) == LUA_TSTRING ? lua_tolstring(L, i, &size) : nullptr;
    // A unit index that is no span names the unit itself, as GetUnit reads it.
    if (text && ReadIdText(text, size, id)) return lattice.GetUnit(id);
    const ArgText reference(L, i);
    int index = 0;
    return lattice.GetUnit(reference.c_str(), index);
}

CLattice* LatticeOf(lua_State* L) { return static_cast<CLattice*>(lua_getlattiace(L)); }

std::string TextArg(lua_State* L, int i) {
    if (IsInteger(L, i)) return std::to_string(lua_tointeger(L, i));
    if (lua_type(L, i) == LUA_TNUMBER) {
        // A copy is converted, so the argument keeps its number type.
        lua_pushvalue(L, i);
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }
    size_t length = 0;
    const char* text = lua_type(L, i) == LUA_TSTRING ? lua_tolstring(L, i, &length) : nullptr;
    return text ? std::string(text, length) : std::string();
}

ArgText::ArgText(lua_State* L, int i) {
    room_[0] = '\0';
    const int type = lua_type(L, i);
    if (type == LUA_TSTRING) {
        text_ = lua_tolstring(L, i, &size_);
        return;
    }
    if (type != LUA_TNUMBER) return;
    if (lua_isinteger(L, i)) {
        char* end = std::to_chars(room_, room_ + sizeof room_ - 1, lua_tointeger(L, i)).ptr;
        *end = '\0';
        size_ = static_cast<size_t>(end - room_);
        return;
    }
    // A copy is converted, so the argument keeps its number type.
    lua_pushvalue(L, i);
    const char* text = lua_tolstring(L, -1, &size_);
    size_ = std::min(size_, sizeof room_ - 1);
    std::memcpy(room_, text, size_);
    room_[size_] = '\0';
    lua_pop(L, 1);
}

void ParamError(const char* text) {
    std::puts(text);
    std::fflush(stdout);
}

void PushList(lua_State* L, const std::vector<std::string>& values, int n) {
    if (n > static_cast<int>(values.size())) n = static_cast<int>(values.size());
    lua_createtable(L, n > 0 ? n : 0, 0);
    for (int i = 0; i < n; ++i) {
        const std::string& value = values[static_cast<size_t>(i)];
        lua_pushlstring(L, value.data(), value.size());
        lua_rawseti(L, -2, i + 1);
    }
}

void PushList(lua_State* L, const std::vector<std::string>& values) {
    PushList(L, values, static_cast<int>(values.size()));
}

void PushListMap(lua_State* L, const std::map<std::string, std::vector<std::string>>& map) {
    lua_createtable(L, 0, static_cast<int>(map.size()));
    for (const auto& [key, values] : map) {
        PushList(L, values);
        lua_setfield(L, -2, key.c_str());
    }
}

bool GetSetUnitInfo(lua_State* L, CUnit*& unit, std::string& text) {
    unit = nullptr;
    const int n = lua_gettop(L);
    if (n == 1 && IsText(L, 1)) {
        text.clear();
    } else if (n == 2 && IsText(L, 1) && IsText(L, 2)) {
        const ArgText value(L, 2);
        text.assign(value.c_str(), value.size());
    } else if (n == 3 && IsText(L, 1) && IsText(L, 2) && IsText(L, 3)) {
        const ArgText key(L, 2), value(L, 3);
        text.assign(key.c_str(), key.size()).append("=").append(value.c_str(), value.size());
    } else {
        ParamError("Param Error!");
        return false;
    }
    CLattice* lattice = LatticeOf(L);
    if (!lattice) return false;
    // A number names a unit by its decimal text, an integer as a path position.
    unit = UnitOfArg(L, *lattice, 1);
    return unit != nullptr;
}

bool GetUnitInfo(lua_State* L, CUnit*& unit, int& index) {
    unit = nullptr;
    if (lua_gettop(L) != 1) return false;
    std::string reference;
    if (IsInteger(L, 1))
        reference = std::to_string(lua_tointeger(L, 1));
    else if (IsText(L, 1))
        reference = TextArg(L, 1);
    if (reference.empty()) return false;
    CLattice* lattice = LatticeOf(L);
    if (!lattice) return false;
    unit = lattice->GetUnit(reference.c_str(), index);
    return unit != nullptr;
}

}  // namespace zel::actions
