// The small blocks a Lua state frees and takes again: size classes, reuse,
// and a state that lives on them answering and counting its memory as before.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <lua.hpp>

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_small_blocks.h"

namespace {

TEST(LuaSmallBlocks, SizesShareAClassWithinSixteenBytes) {
    const struct {
        size_t a, b;
        bool same;
    } kCases[] = {{1, 16, true},   {16, 17, false}, {17, 32, true},  {241, 256, true},
                  {240, 241, false}, {256, 257, false}, {300, 300, false}, {0, 1, false}};
    for (const auto& c : kCases) EXPECT_EQ(c.same, qz::LuaSmallBlocks::SameClass(c.a, c.b)) << c.a << " " << c.b;
}

TEST(LuaSmallBlocks, AGivenBlockServesItsClassAgain) {
    qz::LuaSmallBlocks blocks;
    void* block = blocks.Take(24);
    ASSERT_NE(nullptr, block);
    std::memset(block, 'x', 32);  // the whole class size is the block's
    blocks.Give(block, 24);
    void* other = blocks.Take(100);
    EXPECT_NE(block, other);
    EXPECT_EQ(block, blocks.Take(31));
    blocks.Give(other, 100);
    blocks.Give(block, 31);
    // More blocks than a class keeps (the smallest class and the largest):
    // the rest are freed, none is lost.
    for (const size_t size : {size_t{8}, qz::LuaSmallBlocks::kLargest}) {
        std::vector<void*> many;
        const size_t count = qz::LuaSmallBlocks::kKeptBytesPerClass / 16 + 100;
        for (size_t i = 0; i < count; ++i) many.push_back(blocks.Take(size));
        for (void* each : many) blocks.Give(each, size);
    }
}

TEST(LuaSmallBlocks, AStateRunsOnThemAndCountsItsMemoryAsBefore) {
    std::unique_ptr<lua_State, decltype(&lua_close)> state(qz::NewBoundedLuaState(0), &lua_close);
    lua_State* L = state.get();
    luaL_openlibs(L);
    // Tables that grow past the small sizes, short strings and closures,
    // made and dropped again and again.
    const char* code =
        "local total = 0\n"
        "for round = 1, 200 do\n"
        "  local t = {}\n"
        "  for i = 1, 40 do t[#t + 1] = { i, tostring(i) .. '-' .. round } end\n"
        "  table.sort(t, function(x, y) return x[1] > y[1] end)\n"
        "  for _, pair in ipairs(t) do total = total + pair[1] + #pair[2] end\n"
        "end\n"
        "return total";
    ASSERT_EQ(LUA_OK, luaL_loadstring(L, code));
    ASSERT_EQ(LUA_OK, lua_pcall(L, 0, 1, 0));
    // 200 rounds of 1..40 and the lengths of "i-round".
    lua_Integer expected = 0;
    for (int round = 1; round <= 200; ++round)
        for (int i = 1; i <= 40; ++i)
            expected += i + static_cast<lua_Integer>(std::to_string(i).size() + 1 + std::to_string(round).size());
    EXPECT_EQ(expected, lua_tointeger(L, -1));
    lua_pop(L, 1);
    // The bounds count the bytes Lua itself counts, whichever blocks serve.
    lua_gc(L, LUA_GCCOLLECT);
    const size_t counted = static_cast<size_t>(lua_gc(L, LUA_GCCOUNT)) * 1024 + static_cast<size_t>(lua_gc(L, LUA_GCCOUNTB));
    EXPECT_EQ(counted, qz::LuaBytesInUse(L));
}

// Makes many small blocks and drops them, and says how many bytes the state
// counts then.
size_t ChurnAndCount(lua_State* L) {
    luaL_openlibs(L);
    const char* code =
        "local kept = {}\n"
        "for i = 1, 3000 do kept[i] = { i, tostring(i) } end\n"
        "kept = nil";
    EXPECT_EQ(LUA_OK, luaL_dostring(L, code));
    lua_gc(L, LUA_GCCOLLECT);
    return qz::LuaBytesInUse(L);
}

TEST(LuaSmallBlocks, AStateMadeAfterAnotherClosedCountsAndCapsItsMemoryAsAFreshOne) {
    using State = std::unique_ptr<lua_State, decltype(&lua_close)>;
    State first(qz::NewBoundedLuaState(0), &lua_close);
    const size_t freshCount = ChurnAndCount(first.get());
    first.reset();  // its blocks are kept for the next state made here
    State second(qz::NewBoundedLuaState(0), &lua_close);
    EXPECT_EQ(freshCount, ChurnAndCount(second.get()));
    // The cap refuses what it refused: blocks left by the closed state do
    // not come free.
    qz::SetLuaMemoryLimit(second.get(), qz::LuaBytesInUse(second.get()) + 4096);
    EXPECT_NE(LUA_OK, luaL_dostring(second.get(), "local t = {} for i = 1, 1000 do t[i] = {} end"));
    EXPECT_TRUE(qz::LuaMemoryRefused(second.get()));
    // A state closed on another thread leaves its blocks there.
    State third(qz::NewBoundedLuaState(0), &lua_close);
    EXPECT_EQ(freshCount, ChurnAndCount(third.get()));
    std::thread([&third] { third.reset(); }).join();
}

}  // namespace
