// The name look-up of a term table: open addressing over a power-of-two
// array of {hash, node}. Input threads look up every token here, so a probe
// compares the kept 64-bit hash before it touches a node's name, and a name
// is hashed once per look-up or insertion.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace qav::bm {

// A hash of text that mixes eight bytes at a time; terms are mostly a few
// two-byte characters.
inline uint64_t TermHash(std::string_view text) {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    uint64_t h = kMul ^ text.size();
    const char* p = text.data();
    size_t left = text.size();
    for (; left >= 8; p += 8, left -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * kMul;
        h ^= h >> 32;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, p, left);
    h = (h ^ tail) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 29);
}

// Node must have a std::string member `name` that stays in place.
template <typename Node>
class TermIndex {
public:
    TermIndex() : slots_(kFirstSlots) {}

    Node* Find(std::string_view name) const {
        const uint64_t hash = TermHash(name);
        for (size_t i = hash & mask();; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (!slot.node) return nullptr;
            if (slot.hash == hash && slot.node->name == name) return slot.node;
        }
    }

    // The node named name; without one, make() (which returns a node of
    // that name) is called and its node indexed.
    template <typename Make>
    Node& FindOrAdd(std::string_view name, Make make) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        const uint64_t hash = TermHash(name);
        size_t i = hash & mask();
        for (;; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (!slot.node) break;
            if (slot.hash == hash && slot.node->name == name) return *slot.node;
        }
        Node& node = make();
        slots_[i] = {hash, &node};
        ++count_;
        return node;
    }

private:
    // Small: an engine started on a term directory holds only the terms its
    // queries looked up, for which 1,024 slots were four fresh pages that
    // every start zeroed; a builder's tables double their way up cheaply.
    static constexpr size_t kFirstSlots = 16;
    struct Slot {
        uint64_t hash = 0;
        Node* node = nullptr;
    };

    size_t mask() const { return slots_.size() - 1; }

    void Grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (!slot.node) continue;
            size_t i = slot.hash & mask();
            while (slots_[i].node) i = (i + 1) & mask();
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

}  // namespace qav::bm
