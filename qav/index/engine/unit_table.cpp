#include "qav/index/engine/unit_table.h"

#include <algorithm>

#include "common/text/gbk_utf8.h"
#include "qav/index/base/qav_log.h"

namespace qav {

std::string_view UnitTable::NameOf(uint32_t place) const {
    const UnitTableItem& item = layout_.items[place];
    return file_.NameAt(item.unit != UnitTableItem::kNoEntry ? item.unit : item.complex);
}

namespace {

// A complex unit's records carry a span byte.
constexpr int32_t kComplexUnitType = 5;

// Whether every unit entry's item is one of the items. The other places a
// lookup file holds are checked where they are read, so that a start reads
// none of them.
bool UnitsInside(const UnitTableLayout& layout) {
    size_t outside = 0;
    for (size_t i = 0; i < layout.unit_count; ++i) outside += layout.units[i] >= layout.item_count;
    return outside == 0;
}

}  // namespace

bool UnitRecordsInside(const UnitIndexEntry& unit, const std::vector<int64_t>& offsetSizes) {
    const uint32_t count = static_cast<uint32_t>(unit.count);
    if (count == 0) return true;
    const int64_t width = unit.type == kComplexUnitType ? 9 : 8;
    return unit.file_no < offsetSizes.size() && unit.offset >= 0 &&
           unit.offset <= offsetSizes[unit.file_no] - width * int64_t{count};
}

uint32_t UnitTable::FirstItem(std::string_view name) const {
    if (layout_.slot_count == 0) return kNone;
    const size_t slot = FindNameSlot(layout_.slots, layout_.slot_count, name, CHashTable::NameHash(name),
                                     [this](uint32_t p) { return NameOf(p); });
    // A place outside the items (none a build writes) names nothing.
    if (slot == layout_.slot_count || layout_.slots[slot].tag == 0) return kNone;
    const uint32_t first = layout_.slots[slot].first;
    return first < layout_.item_count ? first : kNone;
}

uint32_t UnitTable::NextItem(uint32_t place) const {
    const uint32_t next = layout_.items[place].next_same_name;
    return next < layout_.item_count ? next : kNone;
}

uint32_t UnitTable::ItemOf(std::string_view name, int32_t type) {
    const uint64_t hash = CHashTable::NameHash(name);
    const auto nameAt = [this](uint32_t p) { return NameOf(p); };
    names_.MakeRoom(nameAt, [](std::string_view text) { return CHashTable::NameHash(text); });
    const size_t slot = names_.Find(name, hash, nameAt);
    uint32_t last = kNone;
    for (uint32_t p = names_.Used(slot) ? names_.First(slot) : kNone; p != kNone; p = items_[p].next_same_name) {
        if (items_[p].type == type) return p;
        last = p;
    }
    const auto place = static_cast<uint32_t>(items_.size());
    items_.emplace_back();
    items_.back().type = type;
    // NameOf reads the arrays through the layout.
    layout_.items = items_.data();
    if (last != kNone)
        items_[last].next_same_name = place;
    else
        names_.Fill(slot, hash, place);
    return place;
}

bool UnitTable::Make(const std::string& path) {
    UnitIndexVisitor visitor;
    visitor.counts = [&](uint32_t unitCount, uint32_t complexUnits) {
        items_.reserve(size_t{unitCount} + complexUnits);
        units_.reserve(unitCount);
        // Names are placed as they come, each once.
        names_.Reserve(size_t{unitCount} + complexUnits, [](uint32_t) { return std::string_view(); },
                       [](std::string_view text) { return CHashTable::NameHash(text); });
    };
    visitor.unit = [&](std::string_view name, const UnitIndexEntry& unit) {
        const uint32_t place = ItemOf(name, unit.type);
        items_[place].unit = file_.PositionOf(name);
        units_.push_back(place);
    };
    visitor.complex = [&](std::string_view key, uint32_t) {
        const uint32_t place = ItemOf(key, 0);
        items_[place].complex = file_.PositionOf(key);
        items_[place].visible = static_cast<uint32_t>(items_.size());
    };
    if (!file_.Open(path, visitor)) return false;
    layout_ = UnitTableLayout{items_.data(), items_.size(), units_.data(), units_.size(),
                              names_.slots(),  names_.slot_count()};
    return true;
}

bool UnitTable::Load(const UnitTableSource& source) {
    Clear();
    offset_sizes_ = source.offset_sizes;
    const bool mapped = !source.lookup.empty() && lookup_.Open(source.lookup, source.unit_identity) &&
                        file_.Map(source.unit_index);
    if (mapped && file_.size() == source.unit_identity.size && UnitsInside(lookup_.layout())) {
        layout_ = lookup_.layout();
        if (source.leave_in_huge_pieces) {
            lookup_.LeaveInHugePiecesOnClose(source.lookup);
            file_.LeaveInHugePiecesOnClose(source.unit_index);
        }
    } else {
        if (mapped)
            QavLog("Warning: unit lookup file %s does not fit the unit index %s; the unit index is read instead\n",
                   source.lookup.c_str(), source.unit_index.c_str());
        lookup_.Close();
        file_.Close();
        if (!Make(source.unit_index)) {
            Clear();
            return false;
        }
    }
    nodes_made_ = UntouchedArray<std::atomic<CHashNode*>>(layout_.item_count);
    loaded_ = true;
    return true;
}

void UnitTable::Clear() {
    loaded_ = false;
    nodes_.clear();
    arena_.Clear();
    building_.clear();
    nodes_made_ = {};
    layout_ = UnitTableLayout();
    lookup_.Close();
    names_.Clear();
    Array<UnitTableItem>().swap(items_);
    Array<uint32_t>().swap(units_);
    offset_sizes_.clear();
    file_.Close();
}

CHashNode* UnitTable::GetHashNode(std::string_view name) const {
    const uint32_t place = FirstItem(name);
    return place == kNone ? nullptr : Node(place);
}

CHashNode* UnitTable::GetHashNode(std::string_view name, int32_t type) const {
    for (uint32_t p = FirstItem(name); p != kNone; p = NextItem(p))
        if (layout_.items[p].type == type) return Node(p);
    return nullptr;
}

CHashNode* UnitTable::NextOfSameName(const CHashNode* node) const {
    return node->same_name_ == CHashNode::kNoNode ? nullptr : Node(node->same_name_);
}

CHashNode* UnitTable::Node(uint32_t place) const {
    if (CHashNode* node = nodes_made_[place].load(std::memory_order_acquire)) return node;
    std::lock_guard<std::mutex> lock(mutex_);
    CHashNode* node = MakeLocked(place);
    // Whole now, with every node made on the way.
    for (const auto& [made, built] : building_) nodes_made_[made].store(built, std::memory_order_release);
    building_.clear();
    return node;
}

CHashNode* UnitTable::MadeOrBuilding(uint32_t place) const {
    if (CHashNode* node = nodes_made_[place].load(std::memory_order_relaxed)) return node;
    const auto building = building_.find(place);
    return building == building_.end() ? nullptr : building->second;
}

// A complex unit may stand for complex units read before it, to whatever
// depth a file gives: they are made from a list of our own rather than by
// recursion, so that no chain of them can run the thread out of stack.
CHashNode* UnitTable::MakeLocked(uint32_t place) const {
    if (CHashNode* node = MadeOrBuilding(place)) return node;
    std::vector<ComplexInMaking> making;
    CHashNode* const made = StartNode(place, making);
    while (!making.empty()) {
        ComplexInMaking& complex = making.back();
        if (complex.next == complex.children.size()) {
            making.pop_back();
            continue;
        }
        const uint32_t childPlace = complex.children[complex.next];
        CHashNode* child = childPlace == kNone ? nullptr : MadeOrBuilding(childPlace);
        if (childPlace != kNone && !child) {
            // A complex child is filled in before it is counted here.
            const size_t depth = making.size();
            child = StartNode(childPlace, making);
            if (making.size() != depth) continue;
        }
        // A child still in making (the unit itself, or one that stands for
        // it) adds what it counts so far.
        if (child) complex.node->count += child->count;
        complex.node->children_[complex.next++] = child;
    }
    return made;
}

CHashNode* UnitTable::StartNode(uint32_t place, std::vector<ComplexInMaking>& making) const {
    const UnitTableItem& item = layout_.items[place];
    CHashNode* node = &nodes_.emplace_back(arena_.StoreName(NameOf(place)), item.type);
    node->same_name_ = NextItem(place);
    building_.emplace(place, node);
    if (item.complex == UnitTableItem::kNoEntry) {
        UnitIndexEntry unit;
        const std::string_view name = file_.UnitAt(item.unit, &unit);
        // A start may leave the check of every unit to the full verification
        // of the index's files: each unit is checked when made.
        if (!offset_sizes_.empty() && !UnitRecordsInside(unit, offset_sizes_)) {
            QavLog("Error: the records of unit %s lie outside offset file %d; the unit index and the offset "
                   "files are not of one build\n",
                   qz::Utf8OfGbk(std::string(name)).c_str(), static_cast<int>(unit.file_no));
            return node;
        }
        node->count = static_cast<uint32_t>(unit.count);
        node->offset = unit.offset;
        node->file_no = unit.file_no;
        return node;
    }
    // A complex unit counts the records of the units it stands for; a child
    // is the first item of its name among those read before the complex
    // unit, null when there is none.
    ComplexInMaking complex{node, {}};
    file_.ForEachChild(item.complex, [&](std::string_view name) {
        const uint32_t first = FirstItem(name);
        complex.children.push_back(first < item.visible ? first : kNone);
    });
    node->children_ = arena_.StoreNodes<CHashNode>(static_cast<uint32_t>(complex.children.size()));
    making.push_back(std::move(complex));
    return node;
}

}  // namespace qav
