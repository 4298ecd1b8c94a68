#include "common/lua/lua_json_guard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>

#include <lua.hpp>

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_wrapped_functions.h"

namespace qz {

namespace {

// The encoder's buffer doubles as it grows: it may hold twice the text.
constexpr double kBufferPerTextByte = 2;
// Values weighed between two looks at the deadline.
constexpr unsigned kValuesPerClockLook = 4096;

// Bytes of a string as the encoder writes it, quotes included: at most six
// for a control byte (\u00XX), two for a byte escaped by a backslash.
double StringBytes(lua_State* L, int index) {
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    double bytes = 2;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        bytes += c < 0x20 || c == 0x7F ? 6 : c == '"' || c == '\\' || c == '/' ? 2 : 1;
    }
    return bytes;
}

// Bytes of a number: the encoder writes at most 14 significant digits; at a
// lower precision a number may take the exponent form, up to four more.
double NumberBytes(double number) {
    char text[40];
    return std::snprintf(text, sizeof text, "%.14g", number) + 4;
}

// A positive whole number, which may be a position of an array.
bool IsPosition(double key) { return key >= 1 && std::floor(key) == key; }

// The text the encoder would write for a value, weighed from above: an
// object's members as the encoder writes them; a table whose keys are all
// positions may be written as an array instead, with null for each missing
// position. Tables deeper than any depth setting allows are refused by the
// encoder before it writes them, and weigh nothing here. The walk stops
// once the weight passes room.
class EncodedWeight {
public:
    EncodedWeight(lua_State* L, double room) : L_(L), room_(room) {}

    // Weighs the value at index (absolute); false once the weight passed room.
    bool Add(int index, int depth) {
        if (++values_ % kValuesPerClockLook == 0) CheckLuaBounds(L_);
        switch (lua_type(L_, index)) {
            case LUA_TSTRING: return Count(StringBytes(L_, index));
            case LUA_TNUMBER: return Count(NumberBytes(lua_tonumber(L_, index)));
            case LUA_TBOOLEAN: return Count(5);
            case LUA_TTABLE: return AddTable(index, depth + 1);
            default: return Count(4);  // null, or a value the encoder refuses
        }
    }

    double bytes() const { return bytes_; }

private:
    bool Count(double bytes) {
        bytes_ += bytes;
        return bytes_ <= room_;
    }

    double KeyBytes(int index, double& position) {
        position = 0;
        if (lua_type(L_, index) == LUA_TNUMBER) {
            const double key = lua_tonumber(L_, index);
            if (IsPosition(key)) position = key;
            return NumberBytes(key) + 2;
        }
        return lua_type(L_, index) == LUA_TSTRING ? StringBytes(L_, index) : 0;
    }

    bool AddTable(int index, int depth) {
        if (depth > kMaxJsonDepth || !lua_checkstack(L_, 3)) return true;
        if (!Count(2)) return false;
        bool positions = true;
        double lastPosition = 0, members = 0, keyBytes = 0;
        lua_pushnil(L_);
        while (lua_next(L_, index)) {
            double position = 0;
            const double key = KeyBytes(lua_absindex(L_, -2), position) + 1;  // and its colon
            positions = positions && position > 0;
            lastPosition = std::max(lastPosition, position);
            members += 1;
            keyBytes += key;
            if (!Count(key + 1) || !Add(lua_absindex(L_, -1), depth)) {
                lua_pop(L_, 2);
                return false;
            }
            lua_pop(L_, 1);
        }
        // As an array: no keys, a null and a comma for each missing position.
        return !positions || Count(std::max(0.0, (lastPosition - members) * 5 - keyBytes));
    }

    lua_State* L_;
    double room_;
    double bytes_ = 0;
    unsigned values_ = 0;
};

// The memory a run may still take; infinity for a state without a cap.
double MemoryLeft(lua_State* L) {
    const size_t limit = LuaMemoryLimit(L);
    if (limit == 0) return std::numeric_limits<double>::infinity();
    const size_t used = LuaBytesInUse(L);
    return used < limit ? static_cast<double>(limit - used) : 0;
}

// encode(value) with the original as upvalue 1 and, as upvalue 2, a table
// whose [1] is the room held for the module's buffer, which the module may
// keep between calls: a full userdata as large as the largest buffer yet.
// Room the cap cannot give fails as any allocation past the cap does.
int GuardedEncode(lua_State* L) {
    const double left = MemoryLeft(L);
    if (std::isinf(left) && std::isinf(LuaSecondsLeft(L))) return CallWrapped(L);
    luaL_argcheck(L, lua_gettop(L) == 1, 1, "expected 1 argument");
    EncodedWeight weight(L, left);
    weight.Add(1, 0);
    // The text itself becomes a Lua string: it counts as it is made.
    const double buffer = std::min(weight.bytes(), left + 1) * kBufferPerTextByte;
    lua_rawgeti(L, lua_upvalueindex(2), 1);
    const double held = static_cast<double>(lua_rawlen(L, -1));
    lua_pop(L, 1);
    if (!std::isinf(left) && buffer > held) {
        const double most = static_cast<double>(std::numeric_limits<size_t>::max() / 2);
        lua_newuserdatauv(L, static_cast<size_t>(std::min(buffer, most)), 0);
        lua_rawseti(L, lua_upvalueindex(2), 1);
    }
    return CallWrapped(L);
}

// decode_max_depth(n) and encode_max_depth(n), the original as upvalue 1.
int GuardedDepthSetting(lua_State* L) {
    if (!lua_isnoneornil(L, 1) && lua_tonumber(L, 1) > kMaxJsonDepth) {
        char message[64];
        std::snprintf(message, sizeof message, "expected integer between 1 and %d", kMaxJsonDepth);
        return luaL_argerror(L, 1, message);
    }
    return CallWrapped(L);
}

void GuardModule(lua_State* L);

// new() with the original as upvalue 1: a module of its own, guarded too.
int GuardedNew(lua_State* L) {
    if (CallWrapped(L) > 0 && lua_type(L, -1) == LUA_TTABLE) GuardModule(L);
    return lua_gettop(L);
}

// The registry's mark of a state whose JSON modules are guarded, those made
// after GuardJsonModule included.
constexpr char kGuardedMark[] = "qz.json_guarded";

// Guards the module table on top of the stack, once: a module found both as
// a global and as a loaded module is one table.
void GuardModule(lua_State* L) {
    if (lua_getfield(L, -1, "encode") == LUA_TFUNCTION && lua_tocfunction(L, -1) != GuardedEncode) {
        lua_newtable(L);  // the room held for the buffer
        lua_pushcclosure(L, GuardedEncode, 2);
        lua_setfield(L, -2, "encode");
    } else {
        lua_pop(L, 1);
        return;
    }
    for (const char* name : {"encode_max_depth", "decode_max_depth"}) WrapField(L, name, GuardedDepthSetting);
    WrapField(L, "new", GuardedNew);
}

}  // namespace

void GuardJsonModule(lua_State* L) {
    lua_pushboolean(L, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, kGuardedMark);
    lua_pushglobaltable(L);
    lua_pushliteral(L, "cjson");
    if (lua_rawget(L, -2) != LUA_TTABLE) {
        lua_pop(L, 1);
        luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
        lua_getfield(L, -1, "cjson");
        lua_remove(L, -2);
    }
    lua_remove(L, -2);
    if (lua_type(L, -1) != LUA_TTABLE) {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, -1, "encode");  // the module's own, which the global encode may hold
    lua_insert(L, -2);
    GuardModule(L);
    lua_getglobal(L, "encode");
    if (lua_rawequal(L, -1, -3)) {
        lua_getfield(L, -2, "encode");
        lua_setglobal(L, "encode");
    }
    lua_pop(L, 3);
}

void GuardJsonModuleMadeLater(lua_State* L) {
    const bool guarded = lua_getfield(L, LUA_REGISTRYINDEX, kGuardedMark) == LUA_TBOOLEAN;
    lua_pop(L, 1);
    if (guarded && lua_type(L, -1) == LUA_TTABLE) GuardModule(L);
}

}  // namespace qz
