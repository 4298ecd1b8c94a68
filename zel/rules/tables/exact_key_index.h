// Item numbers of a sorted word table by the hash of their keys. A lookup of
// a whole key in a large table spent most of its time in the binary search,
// waiting on a key's memory at every step; here it reads one slot and,
// unless two keys share a hash, one key.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zel {

class ExactKeyIndex {
public:
    // keys[i] is item i's key (the table's order). Of equal keys the first is
    // found, as the binary search of the sorted items finds it. hashOf gives
    // the hash a lookup will bring.
    template <class Keys, class Hash>
    void Build(const Keys& keys, Hash hashOf) {
        slots_.clear();
        size_t capacity = 8;
        while (capacity < keys.size() + keys.size() / 2) capacity *= 2;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        for (size_t i = 0; i < keys.size(); ++i) {
            const std::string_view key = keys[i];
            const uint32_t hash = hashOf(key);
            Slot* slot = &slots_[Home(hash)];
            bool seen = false;
            for (; slot->item != 0; slot = &slots_[(slot - slots_.data() + 1) & mask_])
                if (slot->hash == hash && keys[slot->item - 1] == key) {
                    seen = true;
                    break;
                }
            if (!seen) *slot = {hash, static_cast<uint32_t>(i + 1)};
        }
    }

    // The number of the item whose key has this hash and is equal by
    // isKey(number), or -1.
    template <class IsKey>
    int64_t Find(uint32_t hash, IsKey isKey) const {
        if (slots_.empty()) return -1;
        for (size_t at = Home(hash);; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.item == 0) return -1;
            if (slot.hash == hash && isKey(slot.item - 1)) return slot.item - 1;
        }
    }

    void Clear() {
        slots_.clear();
        mask_ = 0;
    }

private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t item = 0;  // the item's number + 1; 0: an empty slot
    };
    // The word tables' hash keeps the last bytes in its low bits; the
    // multiply spreads every byte over the high bits the slot is taken from.
    size_t Home(uint32_t hash) const { return ((hash * 0x9E3779B97F4A7C15ull) >> 32) & mask_; }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

}  // namespace zel
