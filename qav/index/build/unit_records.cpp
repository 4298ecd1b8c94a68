/*
 * Keeps offset-file bookkeeping on the CHashTable nodes found by text and type: where a unit's
 * region starts, which file holds it, how many records it has, and a buffer for those records. The
 * calls work in this order. ReadyOffsetInfo places a node and zeroes its count, and SetOffsetInfo
 * adds to that count. SetNodeInfo or Ready2CreateOffset then allocates count records of the type's
 * width, and AddIdxInfo appends encoded records until the buffer is full. The getters read the
 * offset, the count and the region's end back.
 */
#include "qav/index/build/unit_records.h"

#include <memory>
#include <new>
#include <string>

#include "common/text/gbk_utf8.h"
#include "qav/index/format/offset_record.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/build/row_look_up.h"

namespace qav {

bool SetNodeInfo(CHashTable& table, std::string_view text, int64_t offset, int32_t type, uint8_t fileNo) {
    CHashNode* node = table.GetHashNode(text, type);
    if (!node) return false;
    // The buffer is zero-filled and sized for exactly count records; a count of zero yields an
    // empty buffer, so AddIdxInfo then rejects every record.
    const size_t bytes = static_cast<size_t>(node->count) * OffsetRecordWidth(type);
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[bytes]());
    if (!buffer) {
        QavLog("SetNodeInfo: failed to allocate %zu bytes for word [%s] (count=%u)\n", bytes,
               qz::Utf8OfGbk(std::string(text)).c_str(),
               node->count);
        return false;
    }
    // SetRecords frees any buffer the node held before, so calling this again restarts the node's
    // records from zero.
    node->SetRecords(std::move(buffer));
    node->records_stored = 0;
    node->offset = offset;
    node->file_no = fileNo;
    return true;
}

int AddIdxInfo(CHashTable& table, const IdxUnitEntry& entry) {
    CHashNode* node = table.GetHashNode(entry.first.text, entry.first.type);
    // Returns -1 for an unknown unit, for one whose buffer SetNodeInfo never made, or for one
    // already holding count records.
    if (!node || !node->records() || node->records_stored >= node->count) return -1;
    const int width = OffsetRecordWidth(node->type);
    // Record k lands k*width bytes into the buffer; a width of 0 or less writes nothing but still
    // counts the record as stored.
    if (width > 0) EncodeOffsetRecord(entry.second, width, node->records() + size_t{node->records_stored} * width);
    ++node->records_stored;
    return 1;
}

bool Ready2CreateOffset(CHashTable& table, const CWordList& list) {
    for (const CWord& unit : list.words) {
        if (!table.GetHashNode(unit.text, unit.type)) continue;
        // Stops at the first allocation failure, leaving earlier nodes with their buffers; list
        // entries missing from the table are skipped rather than treated as failures.
        if (!SetNodeInfo(table, unit.text, unit.offset, unit.type, unit.file_no)) return false;
    }
    return true;
}

namespace {

// Places a unit's region and counts its records from zero.
void ReadyNode(CHashNode& node, int64_t offset, uint8_t fileNo) {
    node.offset = offset;
    node.file_no = fileNo;
    node.count = 0;
}

}  // namespace

void ReadyOffsetInfo(CHashTable& table, const CWordList& list) {
    ForEachListedNode(list, table, [&](size_t i, CHashNode* node) {
        // list.words[i] is the entry the node was found for; entries with no node in the table are
        // left alone.
        if (node) ReadyNode(*node, list.words[i].offset, list.words[i].file_no);
    });
}

bool ReadyOffsetInfo(CHashTable& table, std::string_view text, int64_t offset, int32_t type, uint8_t fileNo) {
    CHashNode* node = table.GetHashNode(text, type);
    if (!node) return false;
    ReadyNode(*node, offset, fileNo);
    return true;
}

int64_t GetOffsetInfo(const CHashTable& table, std::string_view text, int32_t type) {
    const CHashNode* node = table.GetHashNode(text, type);
    // A missing unit gives 0, which cannot be told apart from a region starting at offset 0.
    return node ? node->offset : 0;
}

uint32_t GetCountInfo(const CHashTable& table, std::string_view text, int32_t type) {
    const CHashNode* node = table.GetHashNode(text, type);
    return node ? node->count : 0;
}

bool GetOffsetInfoEx(const CHashTable& table, std::string_view text, int32_t type, uint8_t& fileNo, int64_t& end) {
    const CHashNode* node = table.GetHashNode(text, type);
    if (!node) return false;
    // Types 3 and 4 use narrow records and every other type uses wide ones; for example, offset
    // 1000 with count 3 ends at 1000 + 3*width.
    const int64_t width = type == 3 || type == 4 ? kNarrowRecordBytes : kWideRecordBytes;
    fileNo = node->file_no;
    end = node->offset + int64_t{node->count} * width;
    return true;
}

bool SetOffsetInfo(CHashTable& table, std::string_view text, int32_t type, uint32_t add) {
    CHashNode* node = table.GetHashNode(text, type);
    if (!node) return false;
    node->count += add;
    return true;
}

}  // namespace qav
