// The engine's unit table: the units and complex units of the unit index,
// each found by name. A start maps the file and indexes the names where they
// lie; a unit's node, and a complex unit's child list, is made the first
// time a search asks for it. A start so pays for the few units its queries
// use, not for the tens of thousands of nodes and the hundred thousand child
// look-ups of the whole index.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/platform/huge_pages.h"
#include "qav/index/engine/hash_table.h"
#include "qav/index/engine/name_index.h"
#include "qav/index/engine/node_arena.h"
#include "qav/index/engine/node_blocks.h"
#include "qav/index/format/unit_index_file.h"

namespace qav {

// Look-ups may come from many threads at once; Load and Clear may not run
// beside them.
class UnitTable {
public:
    UnitTable() = default;
    UnitTable(const UnitTable&) = delete;
    UnitTable& operator=(const UnitTable&) = delete;

    // The unit index at path. False, with "Error open %s !\n", when the file
    // is missing or damaged; the table is then left empty.
    bool Load(const std::string& path);
    // Drops every node and the file.
    void Clear();
    bool loaded() const { return loaded_; }

    // First node of that name, whatever its type (units in file order, then
    // complex units); null if none.
    CHashNode* GetHashNode(std::string_view name) const;
    // The node of that name and type; null if none.
    CHashNode* GetHashNode(std::string_view name, int32_t type) const;
    bool IsInHash(std::string_view name) const { return GetHashNode(name) != nullptr; }
    // The next node of the same name (another type); null after the last.
    CHashNode* NextOfSameName(const CHashNode* node) const;

    // The units of the file in its order (complex units not included): the
    // node of the i-th, made if no search has asked for it yet...
    size_t unit_count() const { return units_.size(); }
    CHashNode* Unit(size_t i) const { return Node(units_[i]); }
    // ...or null in that case.
    CHashNode* MadeUnit(size_t i) const { return items_[units_[i]].node.load(std::memory_order_acquire); }
    // Calls f(name, unit) for every unit of the file in its order, making no
    // node: what the unit's node has or would have.
    template <typename F>
    void ForEachUnitEntry(F f) const {
        UnitIndexEntry unit;
        for (uint32_t place : units_) {
            const Item& item = items_[place];
            if (item.complex != UINT64_MAX) {
                // A complex unit of the same name and type 0 took the unit's node.
                f(NameOf(place), UnitIndexEntry{{}, 0, static_cast<int32_t>(Node(place)->count), 0, 0});
                continue;
            }
            const std::string_view name = file_.UnitAt(item.unit, &unit);
            f(name, unit);
        }
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;

    // What the file says of one (name, type): the last unit entry and the
    // last complex unit entry of it, as a later entry overrides an earlier
    // one; a complex unit's own type is 0.
    struct Item {
        explicit Item(int32_t type) : type(type) {}
        // For the array's growth while the file is read, before any node.
        Item(const Item& other)
            : type(other.type), next_same_name(other.next_same_name), unit(other.unit),
              complex(other.complex), visible(other.visible) {}

        int32_t type;
        uint32_t next_same_name = kNone;  // place of the next item of the name
        uint64_t unit = UINT64_MAX;       // position of its unit entry
        uint64_t complex = UINT64_MAX;    // position of its complex unit entry
        // Complex unit: the items before this place are those its children
        // may name, the ones the file had given when it was read.
        uint32_t visible = 0;
        // Its node, once made; set under mutex_, read without it.
        mutable std::atomic<CHashNode*> node{nullptr};
    };
    // On huge pages: a start writes them whole, a fault each 4 KB page else.
    template <typename T>
    using Array = std::vector<T, qz::HugePageAllocator<T>>;

    std::string_view NameOf(uint32_t place) const;
    // The item of (name, type), added when missing; its place.
    uint32_t ItemOf(std::string_view name, int32_t type);
    // The first item of that name; kNone if none.
    uint32_t FirstItem(std::string_view name) const;
    // The node of an item, made when missing.
    CHashNode* Node(uint32_t place) const;
    // The same under the lock, the nodes it makes left in building_.
    CHashNode* MakeLocked(uint32_t place) const;

    bool loaded_ = false;
    UnitIndexMap file_;
    Array<Item> items_;
    Array<uint32_t> units_;  // item of each unit entry, in file order
    NameIndex names_;        // name -> first item of that name
    mutable std::mutex mutex_;
    // Nodes made under the lock but not yet handed out: a complex unit may
    // name itself among its children.
    mutable std::vector<std::pair<uint32_t, CHashNode*>> building_;
    mutable NodeArena arena_;
    mutable NodeBlocks<CHashNode> nodes_;
};

}  // namespace qav
