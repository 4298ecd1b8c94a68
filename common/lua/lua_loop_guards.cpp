#include "common/lua/lua_loop_guards.h"

#include <initializer_list>
#include <utility>

#include <lua.hpp>

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_wrapped_functions.h"

namespace qz {

namespace {

// Steps a loop over a plain table may take without looking at the deadline:
// a few milliseconds of work at most.
constexpr lua_Integer kUncheckedSteps = lua_Integer{1} << 16;

// Argument positions of table.sort and table.move.
constexpr int kComparator = 2;
constexpr int kMoveFirst = 2;
constexpr int kMoveLast = 3;
constexpr int kMoveDestination = 5;

// A table without a metatable: its accesses run no code.
bool IsPlainTable(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE) return false;
    if (!lua_getmetatable(L, index)) return true;
    lua_pop(L, 1);
    return false;
}

// The accesses of a view (upvalue 1: the value it shows), each after a look
// at the deadline.
int ViewRead(lua_State* L) {
    CheckLuaBounds(L);
    lua_gettable(L, lua_upvalueindex(1));
    return 1;
}

int ViewWrite(lua_State* L) {
    CheckLuaBounds(L);
    lua_settable(L, lua_upvalueindex(1));
    return 0;
}

int ViewLength(lua_State* L) {
    CheckLuaBounds(L);
    lua_len(L, lua_upvalueindex(1));
    return 1;
}

// What a function does with a table: the metamethods a value that is not a
// table must offer for it, as the table library checks them.
using Uses = std::initializer_list<const char*>;
const Uses kReadWriteLength = {"__index", "__newindex", "__len"};
const Uses kReadLength = {"__index", "__len"};
const Uses kReadWrite = {"__index", "__newindex"};
const Uses kRead = {"__index"};
const Uses kWrite = {"__newindex"};

// Replaces the value at index by a view of it: an empty table whose
// metamethods read, write and measure the value. A value that is not a
// table must offer what the function uses, else it is refused as the table
// library refuses it.
void ReplaceByView(lua_State* L, int index, Uses uses) {
    if (lua_type(L, index) != LUA_TTABLE) {
        bool offers = lua_getmetatable(L, index);
        for (const char* field : uses) {
            if (!offers) break;
            lua_pushstring(L, field);
            offers = lua_rawget(L, -2) != LUA_TNIL;
            lua_pop(L, 1);
        }
        if (offers) lua_pop(L, 1);
        else luaL_checktype(L, index, LUA_TTABLE);
    }
    lua_newtable(L);
    lua_createtable(L, 0, 3);
    const std::pair<const char*, lua_CFunction> accesses[] = {
        {"__index", ViewRead}, {"__newindex", ViewWrite}, {"__len", ViewLength}};
    for (const auto& [field, access] : accesses) {
        lua_pushvalue(L, index);
        lua_pushcclosure(L, access, 1);
        lua_setfield(L, -2, field);
    }
    lua_setmetatable(L, -2);
    lua_replace(L, index);
}

// insert and remove shift the positions up to the table's length.
int GuardedShift(lua_State* L) {
    if (!IsPlainTable(L, 1) || static_cast<lua_Integer>(lua_rawlen(L, 1)) > kUncheckedSteps)
        ReplaceByView(L, 1, kReadWriteLength);
    return CallWrapped(L);
}

// concat stops at the first position that holds no text: over a plain
// table it takes no more steps than the table holds values.
int GuardedConcat(lua_State* L) {
    if (!IsPlainTable(L, 1)) ReplaceByView(L, 1, kReadLength);
    return CallWrapped(L);
}

// sort compares about n log n times: a Lua comparator runs under the hook,
// a C one (or a long table) is bounded through the view.
int GuardedSort(lua_State* L) {
    const bool luaComparator = lua_isnoneornil(L, kComparator) ||
                               (lua_type(L, kComparator) == LUA_TFUNCTION && !lua_iscfunction(L, kComparator));
    if (!luaComparator || !IsPlainTable(L, 1) || static_cast<lua_Integer>(lua_rawlen(L, 1)) > kUncheckedSteps)
        ReplaceByView(L, 1, kReadWriteLength);
    return CallWrapped(L);
}

// move(a1, f, e, t [, a2]) takes e - f + 1 steps whatever the tables hold;
// it answers its destination, which stays the caller's table.
int GuardedMove(lua_State* L) {
    const bool toOther = !lua_isnoneornil(L, kMoveDestination);
    int firstValid = 0, lastValid = 0;
    const lua_Integer first = lua_tointegerx(L, kMoveFirst, &firstValid);
    const lua_Integer last = lua_tointegerx(L, kMoveLast, &lastValid);
    const bool shortMove =
        firstValid && lastValid &&
        (last < first || static_cast<lua_Unsigned>(last) - static_cast<lua_Unsigned>(first) <
                             static_cast<lua_Unsigned>(kUncheckedSteps));
    if (shortMove && IsPlainTable(L, 1) && (!toOther || IsPlainTable(L, kMoveDestination))) return CallWrapped(L);
    lua_settop(L, kMoveDestination);
    lua_pushvalue(L, toOther ? kMoveDestination : 1);  // the answer
    const bool same = toOther && lua_rawequal(L, 1, kMoveDestination);
    ReplaceByView(L, 1, toOther ? kRead : kReadWrite);
    if (same) {
        lua_pushvalue(L, 1);
        lua_replace(L, kMoveDestination);
    } else if (toOther) {
        ReplaceByView(L, kMoveDestination, kWrite);
    }
    lua_insert(L, 1);
    if (!toOther) lua_settop(L, kMoveDestination);  // a nil destination: move within a1
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 2);
    lua_call(L, lua_gettop(L) - 2, 0);
    return 1;
}

// rep(s, n [, sep]): Lua's loop copies nothing n - 1 times when s and sep
// are empty.
int GuardedRepeat(lua_State* L) {
    size_t textBytes = 0;
    size_t separatorBytes = 0;
    luaL_checklstring(L, 1, &textBytes);
    const lua_Integer times = luaL_checkinteger(L, 2);
    luaL_optlstring(L, 3, "", &separatorBytes);
    if (times > 0 && textBytes + separatorBytes == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    return CallWrapped(L);
}

}  // namespace

void GuardTableFunctions(lua_State* L) {
    WrapField(L, "insert", GuardedShift);
    WrapField(L, "remove", GuardedShift);
    WrapField(L, "move", GuardedMove);
    WrapField(L, "concat", GuardedConcat);
    WrapField(L, "sort", GuardedSort);
}

int OpenGuardedTableLibrary(lua_State* L) {
    luaopen_table(L);
    GuardTableFunctions(L);
    return 1;
}

void GuardLibraryLoops(lua_State* L) {
    if (lua_getglobal(L, LUA_TABLIBNAME) == LUA_TTABLE) GuardTableFunctions(L);
    lua_pop(L, 1);
    if (lua_getglobal(L, LUA_STRLIBNAME) == LUA_TTABLE) WrapField(L, "rep", GuardedRepeat);
    lua_pop(L, 1);
}

}  // namespace qz
