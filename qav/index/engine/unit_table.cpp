#include "qav/index/engine/unit_table.h"

#include <vector>

#include "qav/index/base/config.h"
#include "qav/index/format/unit_index_file.h"

namespace qav {

namespace {

uint32_t BucketCount(int32_t configured) {
    return configured > 0 ? static_cast<uint32_t>(configured) : CHashTable::kDefaultBucketCount;
}

// Names of the unit index put into or looked up in the table a batch at a
// time, the memory of each batch's look-ups asked for before the first: the
// names lie all over a table of megabytes, and a start that waited for each
// slot and node in turn spent most of its unit table's time so.
class NameBatch {
public:
    explicit NameBatch(const CHashTable& table) : table_(table) {}

    // Adds a name; true when the batch is full.
    bool Add(std::string_view name) {
        names_.push_back({name, CHashTable::NameHash(name)});
        return names_.size() == kBatch;
    }

    // Calls visit(i, name, hash) for the batch's names in order, after asking
    // for their slots, then their nodes, then their names; empties the batch.
    template <typename Visit>
    void Flush(Visit visit) {
        for (const Name& name : names_) table_.PrefetchSlot(name.hash);
        for (const Name& name : names_) table_.PrefetchNode(name.hash);
        for (const Name& name : names_) table_.PrefetchName(name.hash);
        for (size_t i = 0; i < names_.size(); ++i) visit(i, names_[i].text, names_[i].hash);
        names_.clear();
    }

private:
    static constexpr size_t kBatch = 64;
    struct Name {
        std::string_view text;
        uint64_t hash;
    };
    const CHashTable& table_;
    std::vector<Name> names_;
};

}  // namespace

bool HashTableInit(CHashTable& table, const CConfig& config, bool noLoad, bool unitTable) {
    const CSizeInfo& sizes = config.m_SizeInfo;
    table.Reset(BucketCount(unitTable ? sizes.HashSize_IdxUnit : sizes.HashSize_WordList));
    return noLoad || ReadInIdxUnit(table, config.m_FileInfo.Unit);
}

CHashNode* Add2Hash(CHashTable& table, std::string_view name, uint32_t count, int32_t type,
                    int64_t offset, uint8_t fileNo) {
    CHashNode* node = table.GetOrAdd(name, type);
    node->count = count;
    node->offset = offset;
    node->file_no = fileNo;
    return node;
}

bool ReadInIdxUnit(CHashTable& table, const std::string& path) {
    table.unit_list.clear();
    NameBatch units(table);
    std::vector<UnitIndexEntry> entries;
    auto addUnits = [&] {
        units.Flush([&](size_t i, std::string_view name, uint64_t hash) {
            const UnitIndexEntry& unit = entries[i];
            CHashNode* node = table.GetOrAdd(name, unit.type, hash, nullptr);
            node->count = static_cast<uint32_t>(unit.count);
            node->offset = unit.offset;
            node->file_no = unit.file_no;
            table.unit_list.push_back(node);
        });
        entries.clear();
    };
    // The children of one complex unit are looked up together once all
    // units are in the table.
    CHashNode* complex = nullptr;
    CHashNode** nextChild = nullptr;
    NameBatch children(table);
    auto addChildren = [&] {
        if (!complex) return;
        children.Flush([&](size_t, std::string_view name, uint64_t hash) {
            CHashNode* child = table.FirstNamed(name, hash);
            if (child) complex->count += child->count;
            *nextChild++ = child;
        });
    };

    UnitIndexVisitor visitor;
    visitor.counts = [&](uint32_t unitCount, uint32_t complexUnits) {
        table.Reserve(table.node_count() + unitCount + complexUnits);
        table.unit_list.reserve(unitCount);
    };
    visitor.unit = [&](std::string_view name, const UnitIndexEntry& unit) {
        entries.push_back(unit);
        if (units.Add(name)) addUnits();
    };
    visitor.complex = [&](std::string_view key, uint32_t childCount) {
        addUnits();
        addChildren();
        complex = Add2Hash(table, key, 0, 0, 0, 0);
        nextChild = table.SetChildren(complex, childCount);
    };
    visitor.child = [&](std::string_view name) {
        if (children.Add(name)) addChildren();
    };
    visitor.end = [&] {
        addUnits();
        addChildren();
    };
    if (!VisitUnitIndexFile(path, visitor)) {
        table.Clear();
        return false;
    }
    return true;
}

}  // namespace qav
