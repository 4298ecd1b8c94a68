// Open-addressing index from a name to the first of a table's entries with
// that name. A slot holds the entry's place and a tag from the name's hash
// (0 marks a free slot): eight bytes instead of a full hash and a pointer, as
// a build holds one table per file group and the index is a large part of
// each. The table owns the names; the index asks it for them by place.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/platform/huge_pages.h"
#include "common/platform/prefetch.h"

namespace qav {

// A slot of a name index: the place of the first entry of a name and a tag
// from the name's hash, 0 in a free slot. A unit table's lookup file keeps
// its slots in this form.
struct NameSlot {
    uint32_t tag = 0;
    uint32_t first = 0;
};
static_assert(sizeof(NameSlot) == 8, "a slot is stored as two 32-bit values");

// Never 0, so that a used slot is told from a free one.
inline uint32_t NameTag(uint64_t hash) { return static_cast<uint32_t>(hash >> 32) | 1; }

// Whether two names are the same. Names are short (a word, a unit key of a
// few characters): compared here by two fixed-size loads that may overlap,
// instead of a library call of memcmp for each look-up.
inline bool SameName(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    if (n > 16) return a == b;
    auto load = [](const char* p, auto word) {
        std::memcpy(&word, p, sizeof word);
        return word;
    };
    if (n >= 8)
        return load(a.data(), uint64_t{}) == load(b.data(), uint64_t{}) &&
               load(a.data() + n - 8, uint64_t{}) == load(b.data() + n - 8, uint64_t{});
    if (n >= 4)
        return load(a.data(), uint32_t{}) == load(b.data(), uint32_t{}) &&
               load(a.data() + n - 4, uint32_t{}) == load(b.data() + n - 4, uint32_t{});
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The slot of that name among count slots (a power of two), or the free slot
// where it would go; count when every slot holds another name. nameAt(place)
// is the name of the entry at place.
template <typename NameAt>
size_t FindNameSlot(const NameSlot* slots, size_t count, std::string_view name, uint64_t hash, NameAt nameAt) {
    const size_t mask = count - 1;
    const uint32_t tag = NameTag(hash);
    size_t at = hash & mask;
    for (size_t probes = 0; probes < count; ++probes, at = (at + 1) & mask) {
        const NameSlot& slot = slots[at];
        if (slot.tag == 0 || (slot.tag == tag && SameName(nameAt(slot.first), name))) return at;
    }
    return count;
}

class NameIndex {
public:
    bool empty() const { return slots_.empty(); }
    // Empties the index and gives its slots' memory back.
    void Clear() {
        Slots().swap(slots_);
        used_ = 0;
    }

    // The slot of that name, or the free slot where it would go; nameAt(place)
    // is the name of the entry at place. The index must not be empty.
    // At most half the slots are in use, so there is always such a slot.
    template <typename NameAt>
    size_t Find(std::string_view name, uint64_t hash, NameAt nameAt) const {
        return FindNameSlot(slots_.data(), slots_.size(), name, hash, nameAt);
    }
    bool Used(size_t slot) const { return slots_[slot].tag != 0; }
    uint32_t First(size_t slot) const { return slots_[slot].first; }
    // Fills a free slot that Find returned.
    void Fill(size_t slot, uint64_t hash, uint32_t first) {
        slots_[slot] = NameSlot{NameTag(hash), first};
        ++used_;
    }

    // Makes room for one more name before a Find that may fill a slot: at
    // most half the slots in use keeps the probes short. The slots keep no
    // full hash, so each name's hash comes anew from hashOf(name).
    template <typename NameAt, typename HashOf>
    void MakeRoom(NameAt nameAt, HashOf hashOf) {
        if ((used_ + 1) * 2 <= slots_.size()) return;
        Grow(std::max(slots_.size() * 2, kFirstSlots), nameAt, hashOf);
    }
    // Makes room for names names at once, as many MakeRoom calls would, but
    // placing the names already in the index only once.
    template <typename NameAt, typename HashOf>
    void Reserve(size_t names, NameAt nameAt, HashOf hashOf) {
        size_t slots = std::max(slots_.size(), kFirstSlots);
        while (slots < names * 2) slots *= 2;
        if (slots > slots_.size()) Grow(slots, nameAt, hashOf);
    }

    // Asks the processor for the slot a look-up of hash starts at.
    void Prefetch(uint64_t hash) const {
        if (!slots_.empty()) qz::PrefetchForRead(&slots_[hash & (slots_.size() - 1)]);
    }
    // The entry named by the first slot a look-up of hash probes, when that
    // slot carries the hash's tag: a hint of where the look-up will end, as a
    // name further along is rare at half load.
    bool FirstProbe(uint64_t hash, uint32_t* first) const {
        if (slots_.empty()) return false;
        const NameSlot& slot = slots_[hash & (slots_.size() - 1)];
        if (slot.tag != NameTag(hash)) return false;
        *first = slot.first;
        return true;
    }

    // Every slot, a power of two of them (none in an empty index).
    const NameSlot* slots() const { return slots_.data(); }
    size_t slot_count() const { return slots_.size(); }

private:
    static constexpr size_t kFirstSlots = 64;

    // Places every name anew in slots (a power of two) slots.
    template <typename NameAt, typename HashOf>
    void Grow(size_t slots, NameAt nameAt, HashOf hashOf) {
        Slots old(slots);
        old.swap(slots_);
        for (const NameSlot& slot : old) {
            if (slot.tag == 0) continue;
            const std::string_view name = nameAt(slot.first);
            slots_[Find(name, hashOf(name), nameAt)] = slot;
        }
    }

    // A power of two long; a large index on huge pages, as its slots are
    // read at random.
    using Slots = std::vector<NameSlot, qz::HugePageAllocator<NameSlot>>;
    Slots slots_;
    size_t used_ = 0;
};

}  // namespace qav
