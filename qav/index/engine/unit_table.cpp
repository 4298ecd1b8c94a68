#include "qav/index/engine/unit_table.h"

#include <algorithm>

namespace qav {

std::string_view UnitTable::NameOf(uint32_t place) const {
    const Item& item = items_[place];
    return file_.NameAt(item.unit != UINT64_MAX ? item.unit : item.complex);
}

uint32_t UnitTable::FirstItem(std::string_view name) const {
    if (names_.empty()) return kNone;
    const size_t slot = names_.Find(name, CHashTable::NameHash(name), [this](uint32_t p) { return NameOf(p); });
    return names_.Used(slot) ? names_.First(slot) : kNone;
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
    items_.emplace_back(type);
    if (last != kNone)
        items_[last].next_same_name = place;
    else
        names_.Fill(slot, hash, place);
    return place;
}

bool UnitTable::Load(const std::string& path) {
    Clear();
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
    if (!file_.Open(path, visitor)) {
        Clear();
        return false;
    }
    loaded_ = true;
    return true;
}

void UnitTable::Clear() {
    loaded_ = false;
    nodes_.clear();
    arena_.Clear();
    building_.clear();
    names_.Clear();
    Array<Item>().swap(items_);
    Array<uint32_t>().swap(units_);
    file_.Close();
}

CHashNode* UnitTable::GetHashNode(std::string_view name) const {
    const uint32_t place = FirstItem(name);
    return place == kNone ? nullptr : Node(place);
}

CHashNode* UnitTable::GetHashNode(std::string_view name, int32_t type) const {
    for (uint32_t p = FirstItem(name); p != kNone; p = items_[p].next_same_name)
        if (items_[p].type == type) return Node(p);
    return nullptr;
}

CHashNode* UnitTable::NextOfSameName(const CHashNode* node) const {
    return node->same_name_ == CHashNode::kNoNode ? nullptr : Node(node->same_name_);
}

CHashNode* UnitTable::Node(uint32_t place) const {
    if (CHashNode* node = items_[place].node.load(std::memory_order_acquire)) return node;
    std::lock_guard<std::mutex> lock(mutex_);
    CHashNode* node = MakeLocked(place);
    // Whole now, with every node made on the way.
    for (const auto& [made, built] : building_) items_[made].node.store(built, std::memory_order_release);
    building_.clear();
    return node;
}

CHashNode* UnitTable::MakeLocked(uint32_t place) const {
    if (CHashNode* node = items_[place].node.load(std::memory_order_relaxed)) return node;
    for (const auto& [made, built] : building_)
        if (made == place) return built;
    const Item& item = items_[place];
    CHashNode* node = &nodes_.emplace_back(arena_.StoreName(NameOf(place)), item.type);
    node->same_name_ = item.next_same_name;
    building_.emplace_back(place, node);
    if (item.complex == UINT64_MAX) {
        UnitIndexEntry unit;
        file_.UnitAt(item.unit, &unit);
        node->count = static_cast<uint32_t>(unit.count);
        node->offset = unit.offset;
        node->file_no = unit.file_no;
        return node;
    }
    // A complex unit counts the records of the units it stands for; a child
    // is the first item of its name among those read before the complex
    // unit, null when there is none.
    uint32_t children = 0;
    file_.ForEachChild(item.complex, [&](std::string_view) { ++children; });
    node->children_ = arena_.StoreNodes<CHashNode>(children);
    CHashNode** next = node->children_;
    file_.ForEachChild(item.complex, [&](std::string_view name) {
        const uint32_t first = FirstItem(name);
        CHashNode* child = first < item.visible ? MakeLocked(first) : nullptr;
        if (child) node->count += child->count;
        *next++ = child;
    });
    return node;
}

}  // namespace qav
