// The engine's unit table: the units and complex units of the unit index,
// each found by name. A start maps the file and the lookup file the build
// wrote beside it, whose slots find a name where it lies in the unit index
// (without one it indexes the names itself); a unit's node, and a complex
// unit's child list, is made the first time a search asks for it. A start
// so pays for the few units its queries use, not for reading and hashing
// every name, the tens of thousands of nodes and the hundred thousand child
// look-ups of the whole index.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/platform/huge_pages.h"
#include "qav/index/engine/hash_table.h"
#include "qav/index/engine/name_index.h"
#include "qav/index/engine/node_arena.h"
#include "qav/index/engine/node_blocks.h"
#include "qav/index/engine/unit_lookup_file.h"
#include "qav/index/engine/untouched_array.h"
#include "qav/index/format/unit_index_file.h"

namespace qav {

// Where a unit table comes from.
struct UnitTableSource {
    UnitTableSource() = default;
    // The unit index file at that path alone.
    explicit UnitTableSource(std::string unitIndex) : unit_index(std::move(unitIndex)) {}

    std::string unit_index;  // path of the unit index file
    // The sizes of the offset files by number: a unit whose records would
    // lie outside its file is made without records, and logged. None: a
    // table of units whose records are not read (a build's), not checked.
    std::vector<int64_t> offset_sizes;
    // The unit index's lookup file (unit_lookup_file.h) and the identity the
    // start's verification vouches the unit index has; without a path, or
    // when the file does not serve that unit index, the table is made from
    // the unit index itself.
    std::string lookup;
    UnitIndexIdentity unit_identity;
    // Whether the mapped files are left for the next start to map by huge
    // pages (qz::MappedFile::LeaveInHugePiecesOnClose).
    bool leave_in_huge_pieces = false;
};

// Whether a unit's records lie inside its offset file, given the offset
// files' sizes by number.
bool UnitRecordsInside(const UnitIndexEntry& unit, const std::vector<int64_t>& offsetSizes);

// Look-ups may come from many threads at once; Load and Clear may not run
// beside them.
class UnitTable {
public:
    UnitTable() = default;
    UnitTable(const UnitTable&) = delete;
    UnitTable& operator=(const UnitTable&) = delete;

    // False, with "Error open %s !\n", when the unit index is missing or
    // damaged; the table is then left empty.
    bool Load(const UnitTableSource& source);
    // Drops every node and the files.
    void Clear();
    // For a process about to end: closes the files only where closing drops
    // their cached pages (qz::MappedFile::CloseWhereItDropsCachedPages); no
    // look-up may follow.
    void CloseWhereItDropsCachedPages() {
        lookup_.CloseWhereItDropsCachedPages();
        file_.CloseWhereItDropsCachedPages();
    }
    bool loaded() const { return loaded_; }
    // Whether the names were found through the lookup file.
    bool from_lookup() const { return lookup_.layout().items != nullptr; }
    // The table's arrays, as a lookup file keeps them.
    const UnitTableLayout& layout() const { return layout_; }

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
    size_t unit_count() const { return layout_.unit_count; }
    CHashNode* Unit(size_t i) const { return Node(layout_.units[i]); }
    // ...or null in that case.
    CHashNode* MadeUnit(size_t i) const { return nodes_made_[layout_.units[i]].load(std::memory_order_acquire); }
    // Calls f(name, unit) for every unit of the file in its order, making no
    // node: what the unit's node has or would have.
    template <typename F>
    void ForEachUnitEntry(F f) const {
        UnitIndexEntry unit;
        for (size_t i = 0; i < layout_.unit_count; ++i) {
            const uint32_t place = layout_.units[i];
            const UnitTableItem& item = layout_.items[place];
            if (item.complex != UnitTableItem::kNoEntry) {
                // A complex unit of the same name and type 0 took the unit's node.
                f(NameOf(place), UnitIndexEntry{{}, 0, static_cast<int32_t>(Node(place)->count), 0, 0});
                continue;
            }
            const std::string_view name = file_.UnitAt(item.unit, &unit);
            f(name, unit);
        }
    }

private:
    static constexpr uint32_t kNone = UnitTableItem::kNone;

    // On huge pages: a start writes them whole, a fault each 4 KB page else.
    template <typename T>
    using Array = std::vector<T, qz::HugePageAllocator<T>>;

    // The arrays made from the unit index's entries; false when it is missing
    // or damaged.
    bool Make(const std::string& path);
    std::string_view NameOf(uint32_t place) const;
    // The item of (name, type), added when missing; its place.
    uint32_t ItemOf(std::string_view name, int32_t type);
    // The first item of that name; kNone if none.
    uint32_t FirstItem(std::string_view name) const;
    // The item after place among those of its name; kNone after the last.
    uint32_t NextItem(uint32_t place) const;
    // The node of an item, made when missing.
    CHashNode* Node(uint32_t place) const;
    // The same under the lock, the nodes it makes left in building_.
    CHashNode* MakeLocked(uint32_t place) const;
    // A complex unit being made: its node and the places of its children's
    // items (kNone for a child no earlier item names), the next one to add.
    struct ComplexInMaking {
        CHashNode* node;
        std::vector<uint32_t> children;
        size_t next = 0;
    };
    // The node of an item made or being made; null if neither.
    CHashNode* MadeOrBuilding(uint32_t place) const;
    // Makes the item's node; a complex unit's is left to fill in making.
    CHashNode* StartNode(uint32_t place, std::vector<ComplexInMaking>& making) const;

    bool loaded_ = false;
    UnitIndexMap file_;
    std::vector<int64_t> offset_sizes_;
    // The arrays, in the lookup file or else in those below.
    UnitTableLayout layout_;
    UnitLookupMap lookup_;
    Array<UnitTableItem> items_;
    Array<uint32_t> units_;
    NameIndex names_;
    // Each item's node, once made; set under mutex_, read without it. Null
    // as the fresh mapping's zeros: a start touches the pages of the nodes
    // it makes, not a page for every 512 items.
    UntouchedArray<std::atomic<CHashNode*>> nodes_made_;
    mutable std::mutex mutex_;
    // Nodes made under the lock but not yet handed out: a complex unit may
    // name itself among its children.
    mutable std::unordered_map<uint32_t, CHashNode*> building_;
    mutable NodeArena arena_;
    mutable NodeBlocks<CHashNode> nodes_;
};

}  // namespace qav
