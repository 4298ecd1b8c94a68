// The unit lookup file: the engine's unit table (unit_table.h) as a start
// would make it from the unit index, written by the build beside that file
// (its path with ".lookup" appended). A start maps it and finds names in its
// slots instead of reading and hashing every name of the unit index.
//
// Layout (little-endian): the 8 bytes "QAVULOOK", u32 version (1), u32 item
// count, u32 unit count, u32 slot count (a power of two, or 0 without
// items), u64 size and u64 digest (DigestBytes) of the unit index it was made
// from; the items (32 bytes each, UnitTableItem), the item of each unit
// entry in file order (u32 each), the slots (NameSlot, 8 bytes each). The
// file ends there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/platform/mapped_file.h"
#include "qav/index/engine/name_index.h"

namespace qav {

constexpr const char kUnitLookupSuffix[] = ".lookup";

inline std::string UnitLookupPath(const std::string& unitIndexPath) { return unitIndexPath + kUnitLookupSuffix; }

// What the unit index says of one (name, type): its last unit entry and its
// last complex unit entry, as a later entry overrides an earlier one (a
// complex unit's own type is 0).
struct UnitTableItem {
    static constexpr uint32_t kNone = UINT32_MAX;
    static constexpr uint64_t kNoEntry = UINT64_MAX;

    int32_t type = 0;
    uint32_t next_same_name = kNone;  // item of the next type of the name
    uint64_t unit = kNoEntry;         // position of its unit entry
    uint64_t complex = kNoEntry;      // position of its complex unit entry
    // Complex unit: the items before this one are those its children may
    // name, the ones the file had given when it was read.
    uint32_t visible = 0;
    uint32_t reserved = 0;
};
static_assert(sizeof(UnitTableItem) == 32, "an item is stored as its 32 bytes");

// The table's arrays, wherever they lie.
struct UnitTableLayout {
    const UnitTableItem* items = nullptr;
    size_t item_count = 0;
    const uint32_t* units = nullptr;  // item of each unit entry, in file order
    size_t unit_count = 0;
    const NameSlot* slots = nullptr;  // name -> first item of the name
    size_t slot_count = 0;
};

// The unit index a lookup file was made from.
struct UnitIndexIdentity {
    uint64_t size = 0;
    uint64_t digest = 0;
};

// Writes layout to path; false when it cannot be written whole.
bool WriteUnitLookupFile(const std::string& path, const UnitTableLayout& layout, const UnitIndexIdentity& made_from);

// A lookup file mapped, its header checked: the arrays' sizes add up to the
// file's, and it was made from the unit index it is to serve.
class UnitLookupMap {
public:
    // False, with a warning that names path and why, when the file cannot be
    // mapped, is not a whole lookup file of this version, or was made from
    // another unit index than unitIndex. The file is mapped on huge page
    // boundaries: look-ups read its slots here and there.
    bool Open(const std::string& path, const UnitIndexIdentity& unitIndex);
    void LeaveInHugePiecesOnClose(std::string path) { file_.LeaveInHugePiecesOnClose(std::move(path)); }
    void CloseWhereItDropsCachedPages() { file_.CloseWhereItDropsCachedPages(); }
    void Close() {
        file_.Close();
        layout_ = UnitTableLayout();
    }
    // Empty until a file is open.
    const UnitTableLayout& layout() const { return layout_; }

private:
    qz::MappedFile file_;
    UnitTableLayout layout_;
};

}  // namespace qav
