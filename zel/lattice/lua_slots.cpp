/*
 * Keeps per-state pointers to a lattice, a rule network and a web request, plus a message buffer,
 * in one SlotBlock reached through the qz slot helpers. Setters store through Block and getters
 * read through OwnBlock, giving null when it yields no block, so reading a state whose slots were
 * never set is allowed. NewLuaState makes the state with no cap and clears its slots before
 * anything is set.
 */
#include "zel/lattice/lua_slots.h"

#include <lua.hpp>

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_slots.h"
#include "zel/lattice/bounded_text.h"

namespace zel {

namespace {

struct SlotBlock {
    void* lattice;
    void* net;
    void* web;
    BoundedText message;
};

SlotBlock* OwnBlock(lua_State* L) { return qz::OwnLuaSlots<SlotBlock>(L); }

// Setters go through this one, handing it an all-null SlotBlock with an empty message text, and
// write into what it returns without a null check.
SlotBlock* Block(lua_State* L) { return qz::LuaSlots(L, SlotBlock{nullptr, nullptr, nullptr, BoundedText()}); }

}  // namespace

lua_State* NewLuaState() {
    // Without a cap until a server gives the state one for code from outside.
    lua_State* L = qz::NewBoundedLuaState(0);
    if (L) qz::ClearLuaSlots(L);
    return L;
}

// Each setter returns the value it stored.
void* lua_setlattiace(lua_State* L, void* lattice) { return Block(L)->lattice = lattice; }

void* lua_getlattiace(lua_State* L) {
    const SlotBlock* block = OwnBlock(L);
    return block ? block->lattice : nullptr;
}

void* lua_setnet(lua_State* L, void* net) { return Block(L)->net = net; }

void* lua_getnet(lua_State* L) {
    const SlotBlock* block = OwnBlock(L);
    return block ? block->net : nullptr;
}

void* lua_setweb(lua_State* L, void* request) { return Block(L)->web = request; }

void* lua_getweb(lua_State* L) {
    const SlotBlock* block = OwnBlock(L);
    return block ? block->web : nullptr;
}

char* lua_setmsgbuff(lua_State* L, char* buffer, size_t capacity) {
    // A null buffer or a zero capacity stores a default BoundedText instead of one over no room.
    Block(L)->message = buffer && capacity > 0 ? BoundedText(buffer, capacity) : BoundedText();
    return buffer;
}

char* lua_getmsgbuff(lua_State* L) {
    SlotBlock* block = OwnBlock(L);
    return block ? block->message.data() : nullptr;
}

// Null both when the state has no block and when its buffer has no data, so print then copies
// nothing.
BoundedText* MessageBufferOf(lua_State* L) {
    SlotBlock* block = OwnBlock(L);
    return block && block->message.data() ? &block->message : nullptr;
}

}  // namespace zel
