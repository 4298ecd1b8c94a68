#include "qav/index/engine/unit_table.h"

#include "qav/index/base/config.h"
#include "qav/index/format/unit_index_file.h"

namespace qav {

namespace {

uint32_t BucketCount(int32_t configured) {
    return configured > 0 ? static_cast<uint32_t>(configured) : CHashTable::kDefaultBucketCount;
}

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
    CHashNode* complex = nullptr;
    UnitIndexVisitor visitor;
    visitor.counts = [&](uint32_t units, uint32_t complexUnits) {
        table.Reserve(table.node_count() + units + complexUnits);
        table.unit_list.reserve(units);
    };
    visitor.unit = [&](std::string_view name, const UnitIndexEntry& unit) {
        table.unit_list.push_back(
            Add2Hash(table, name, static_cast<uint32_t>(unit.count), unit.type, unit.offset, unit.file_no));
    };
    visitor.complex = [&](std::string_view key, uint32_t children) {
        complex = Add2Hash(table, key, 0, 0, 0, 0);
        complex->children.clear();
        complex->children.reserve(children);
    };
    visitor.child = [&](std::string_view name) {
        CHashNode* child = table.GetHashNode(name);
        if (child) complex->count += child->count;
        complex->children.push_back(child);
    };
    if (!VisitUnitIndexFile(path, visitor)) {
        table.Clear();
        return false;
    }
    return true;
}

}  // namespace qav
