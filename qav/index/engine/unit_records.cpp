#include "qav/index/engine/unit_records.h"

#include <memory>
#include <mutex>
#include <utility>

#include "qav/index/engine/qav_engine.h"

namespace qav {

namespace {

// The caller holds the node's stripe lock.
bool LoadLocked(CQAVEngine& engine, CHashNode& node) {
    if (node.records()) return true;
    LoadedRecords records;
    if (!engine.LoadOffset(node.offset, node.count, records, node.type, node.file_no)) return false;
    if (records.copy)
        node.SetRecords(std::move(records.copy));
    else
        node.SetRecordView(records.view);
    return true;
}

}  // namespace

CHashNode* FindSearchUnit(const UnitTable& table, std::string_view name) {
    // The nodes of one name, in the order they were added, through the
    // table's name index: no walk of a bucket's chain, which would have the
    // table link every chain at a start's first search.
    CHashNode* first = table.GetHashNode(name);
    for (CHashNode* node = first; node; node = table.NextOfSameName(node))
        if (!node->children().empty()) return node;
    return first;
}

bool LoadUnitRecords(CQAVEngine& engine, CHashNode& node) {
    std::lock_guard<std::mutex> lock(NodeLoadMutex(&node));
    return LoadLocked(engine, node);
}

UnitRecordsPin::UnitRecordsPin(UnitRecordsPin&& other) noexcept
    : node_(std::exchange(other.node_, nullptr)), records_(std::exchange(other.records_, nullptr)) {}

UnitRecordsPin& UnitRecordsPin::operator=(UnitRecordsPin&& other) noexcept {
    if (this != &other) {
        Drop();
        node_ = std::exchange(other.node_, nullptr);
        records_ = std::exchange(other.records_, nullptr);
    }
    return *this;
}

bool UnitRecordsPin::Acquire(CQAVEngine& engine, CHashNode& node) {
    Drop();
    std::lock_guard<std::mutex> lock(NodeLoadMutex(&node));
    if (!LoadLocked(engine, node)) return false;
    ++node.use_count;
    node_ = &node;
    records_ = node.records();
    return true;
}

void UnitRecordsPin::Drop() {
    if (node_) --node_->use_count;
    node_ = nullptr;
    records_ = nullptr;
}

}  // namespace qav
