// Result slots of the tests, written and read as (shard, document offset)
// pairs.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "qav/fulltext/search/bm_ret.h"

namespace qav_bm_test {

using Docs = std::vector<std::pair<int, uint32_t>>;  // (shard, document offset)

// Empties the slot and appends a record of each document, up to its capacity.
inline void FillSlot(qav::CBMRet& slot, const Docs& docs) {
    slot.Clear();
    for (const auto& [shard, offset] : docs) {
        qav::bm::Posting record;
        record.shard = static_cast<uint8_t>(shard);
        record.docOffset = offset;
        slot.Append(record);
    }
}

inline Docs SlotDocs(const qav::CBMRet& slot) {
    Docs docs;
    for (int32_t i = 0; i < slot.m_nDocNum; ++i) docs.emplace_back(slot[i].shard, slot[i].docOffset);
    return docs;
}

}  // namespace qav_bm_test
