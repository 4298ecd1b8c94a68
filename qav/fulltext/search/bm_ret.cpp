#include "qav/fulltext/search/bm_ret.h"

#include <algorithm>

namespace qav {

bool CBMRet::BMRetInit(int32_t capacity) {
    m_nCapacity = capacity > 0 ? capacity : 0;
    // One record more than the capacity, so that even an empty slot has an
    // address of its own as its handle.
    m_pDocs = std::make_unique<bm::Posting[]>(static_cast<size_t>(m_nCapacity) + 1);
    m_nDocNum = 0;
    m_bFree = true;
    return true;
}

void CBMRet::BMRetExit() {
    m_pDocs.reset();
    m_nCapacity = 0;
    Clear();
}

void CBMRet::Clear() {
    m_bFree = true;
    m_nDocNum = 0;
}

void CBMRet::Copy(const CBMRet& other) {
    m_bFree = other.m_bFree;
    m_nDocNum = 0;
    for (int32_t i = 0; i < other.m_nDocNum && i < m_nCapacity; ++i) m_pDocs[static_cast<size_t>(m_nDocNum++)] = other[i];
}

bool CBMRet::Append(const bm::Posting& record) {
    m_bFree = false;
    if (!m_pDocs || m_nDocNum >= m_nCapacity) return false;
    m_pDocs[static_cast<size_t>(m_nDocNum++)] = record;
    return true;
}

bool CForMergeBM::ForMergeInit(int32_t buckets, uint32_t tagBits) {
    m_Documents.clear();
    if (buckets > 0) m_Documents.reserve(static_cast<size_t>(buckets));
    m_nTagBits = tagBits;
    const size_t bytes = (static_cast<size_t>(tagBits) + 7) / 8;
    m_TagA.assign(bytes, 0);
    m_TagB.assign(bytes, 0);
    return true;
}

void CForMergeBM::ForMergeExit() {
    std::unordered_set<uint64_t>().swap(m_Documents);
    std::vector<uint8_t>().swap(m_TagA);
    std::vector<uint8_t>().swap(m_TagB);
    m_nTagBits = 0;
}

void CForMergeBM::ClearTag() {
    std::fill(m_TagA.begin(), m_TagA.end(), 0);
    std::fill(m_TagB.begin(), m_TagB.end(), 0);
}

void CForMergeBM::SetBit(std::vector<uint8_t>& map, uint32_t hash) {
    if (m_nTagBits == 0) return;
    const uint32_t bit = hash % m_nTagBits;
    map[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
}

void CForMergeBM::FlipBit(std::vector<uint8_t>& map, uint32_t hash) {
    if (m_nTagBits == 0) return;
    const uint32_t bit = hash % m_nTagBits;
    map[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
}

bool CForMergeBM::HasBit(const std::vector<uint8_t>& map, uint32_t hash) const {
    if (m_nTagBits == 0) return false;
    const uint32_t bit = hash % m_nTagBits;
    return ((map[bit / 8] >> (bit % 8)) & 1u) != 0;
}

bool CForMergeBM::SetHashTag(const CBMRet& slot) {
    if (!slot.HasArray()) return false;
    m_Documents.clear();
    CRetInfoBM entry;
    for (int32_t i = 0; i < slot.m_nDocNum; ++i) {
        entry.SetRetInfo(slot[i].shard, slot[i].docOffset);
        m_Documents.insert(entry.Key());
    }
    return true;
}

}  // namespace qav
