/*
 * Keeps the records of a full-text result slot and merges two slots by AND, OR or NOT. A slot
 * grows by Append up to its capacity and marks itself approximate the first time a record is
 * refused; Copy carries that mark across when it cuts. A merge first calls SetHashTag on one
 * operand, which fills two offset bitmaps and an exact (shard, offset) set, then walks the other
 * operand and tests each record with IsTagged. AND adds a pass that puts the larger operand's
 * tagged documents into the hash, then reads the smaller one against it. Each walk checks the
 * owner's deadline once per record and returns false once it has passed.
 */
#include "qav/fulltext/search/bm_ret.h"

#include <algorithm>

#include "qav/fulltext/search/bm_search.h"
#include "qav/index/base/qav_log.h"

namespace qav {

bool CBMRet::BMRetInit(int32_t capacity) {
    // A negative capacity becomes 0, so every Append is refused and the first one marks the slot
    // approximate.
    m_nCapacity = capacity > 0 ? capacity : 0;
    m_Docs.clear();
    m_bSetUp = true;
    m_nDocNum = 0;
    m_bFree = true;
    // A new handle, so any handle given out earlier for this slot no longer matches it.
    Renew();
    return true;
}

void CBMRet::BMRetExit() {
    // Swapping with an empty array gives its memory back, which clear alone would keep.
    decltype(m_Docs)().swap(m_Docs);
    m_bSetUp = false;
    m_nCapacity = 0;
    Clear();
    // Clear has just given a new handle; zeroing it means an exited slot answers no handle, since
    // SlotOf never matches 0.
    m_nHandle = 0;
}

void CBMRet::Clear() {
    m_bFree = true;
    Truncate(0);
    Renew();
    m_bApproximate = false;
}

void CBMRet::Truncate(int32_t count) {
    m_Docs.resize(static_cast<size_t>(count));
    m_nDocNum = count;
}

void CBMRet::Copy(const CBMRet& other) {
    m_bFree = other.m_bFree;
    // The copy is cut when the other slot holds more than fits: 120 records into capacity 100
    // copies the first 100 and marks this slot approximate even if the other was not.
    m_bApproximate = other.m_bApproximate || other.m_nDocNum > m_nCapacity;
    const int32_t count = std::min(other.m_nDocNum, m_nCapacity);
    m_Docs.assign(other.m_Docs.begin(), other.m_Docs.begin() + count);
    m_nDocNum = count;
}

bool CBMRet::Append(const bm::Posting& record) {
    // The slot counts as in use even when the record is refused below.
    m_bFree = false;
    // Only a set-up slot that is full becomes approximate, and the log is written once, until
    // Clear resets the mark.
    if (m_bSetUp && m_nDocNum >= m_nCapacity && !m_bApproximate) {
        m_bApproximate = true;
        QavLog("Approximate: RetBuffSize %d cut the full-text result at %d documents\n", m_nCapacity, m_nDocNum);
    }
    if (!m_bSetUp || m_nDocNum >= m_nCapacity) return false;
    m_Docs.push_back(record);
    ++m_nDocNum;
    return true;
}

void CBMRet::Reserve(size_t records) {
    // Never more than the capacity, since Append refuses anything beyond it.
    m_Docs.reserve(std::min(records, static_cast<size_t>(m_nCapacity)));
}

bool CBMRet::Insert(uint8_t field, uint32_t termListOffset, uint32_t docOffset, uint8_t shard, CBMSearch* search) {
    const bm::Posting record{shard, termListOffset, docOffset, field};
    // Marked in use before the filter, so a slot whose every record is filtered out is still not
    // free.
    m_bFree = false;
    if (search && !search->IsSetBaseOk(record)) return false;
    return Append(record);
}

bool CBMRet::InsertType(uint8_t field, uint32_t termListOffset, uint32_t docOffset, uint8_t shard,
                        CBMSearch* search) {
    const bm::Posting record{shard, termListOffset, docOffset, field};
    // With a search, the search decides and appends; without one, a plain Append.
    return search ? search->InsertType(*this, record) : Append(record);
}

bool CForMergeBM::ForMergeInit(uint32_t tagBits, CBMSearch* search) {
    m_pSearch = search;
    // The bitmaps are emptied, not zeroed: SetBit allocates them at their first use.
    m_Hash.Clear();
    m_nTagBits = tagBits;
    m_TagA.clear();
    m_TagB.clear();
    m_Tagged.Clear();
    return true;
}

void CForMergeBM::ForMergeExit() {
    m_Hash.Release();
    m_Tagged.Release();
    std::vector<uint8_t>().swap(m_TagA);
    std::vector<uint8_t>().swap(m_TagB);
    m_nTagBits = 0;
}

void CForMergeBM::ClearTag() {
    std::fill(m_TagA.begin(), m_TagA.end(), 0);
    std::fill(m_TagB.begin(), m_TagB.end(), 0);
    m_Tagged.Clear();
}

void CForMergeBM::SetBit(std::vector<uint8_t>& map, uint32_t hash) {
    if (m_nTagBits == 0) return;
    // (m_nTagBits + 7) / 8 bytes: 1000 bits take 125, and hash 2049 then picks bit 49, which is
    // byte 6, bit 1.
    if (map.empty()) map.assign((static_cast<size_t>(m_nTagBits) + 7) / 8, 0);
    const uint32_t bit = hash % m_nTagBits;
    map[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
}

void CForMergeBM::FlipBit(std::vector<uint8_t>& map, uint32_t hash) {
    if (m_nTagBits == 0) return;
    if (map.empty()) map.assign((static_cast<size_t>(m_nTagBits) + 7) / 8, 0);
    const uint32_t bit = hash % m_nTagBits;
    // XOR toggles the bit whatever its state, unlike SetBit's OR.
    map[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
}

bool CForMergeBM::HasBit(const std::vector<uint8_t>& map, uint32_t hash) const {
    // A bitmap not yet taken holds no bit.
    if (m_nTagBits == 0 || map.empty()) return false;
    const uint32_t bit = hash % m_nTagBits;
    return ((map[bit / 8] >> (bit % 8)) & 1u) != 0;
}

bool CForMergeBM::SetHashTag(const CBMRet& slot) {
    if (!m_pSearch || !slot.HasArray()) return false;
    // Zeroes earlier tags; before the first SetBit the bitmaps are empty and the fill does
    // nothing.
    std::fill(m_TagA.begin(), m_TagA.end(), 0);
    std::fill(m_TagB.begin(), m_TagB.end(), 0);
    m_Tagged.Clear(static_cast<size_t>(slot.m_nDocNum));
    BMTimeCheck time(m_pSearch->m_Deadline);
    for (int32_t i = 0; i < slot.m_nDocNum; ++i) {
        // On the deadline the tags cover only part of the slot, and the caller gets false.
        if (time.Step()) return false;
        SetTag0(slot[i].docOffset);
        SetTag1(slot[i].docOffset);
        // The exact key includes the shard, which the bitmaps, keyed by offset alone, ignore.
        m_Tagged.Insert(DocumentKey(slot[i]));
    }
    return true;
}

bool CForMergeBM::IsTagged(uint8_t shard, uint32_t docOffset) const {
    // Nothing tagged, so no bit or set test is needed.
    if (m_Tagged.size() == 0) return false;
    // Both bits set is only a hint: other documents may have set them.
    if (m_nTagBits > 0 && !(CheckTag0(docOffset) && CheckTag1(docOffset))) return false;
    return m_Tagged.Contains(static_cast<uint64_t>(bm::DocKey(shard, docOffset)));
}

void CForMergeBM::Add2RetInfoHash(uint8_t shard, uint32_t docOffset) {
    CRetInfoBM entry;
    entry.SetRetInfo(shard, docOffset);
    m_Hash.Insert(entry.Key());
}

bool CForMergeBM::LookupHash(uint8_t shard, uint32_t docOffset) const {
    return m_Hash.Contains(static_cast<uint64_t>(bm::DocKey(shard, docOffset)));
}

bool CForMergeBM::AppendPassing(const bm::Posting& record, CBMRet& out) const {
    // A record the filter rejects counts as handled and returns true; false only when a passing
    // record finds out full.
    return !m_pSearch->IsSetBaseOk(record) || out.Append(record);
}

bool CForMergeBM::SetRetInfoHash(const CBMRet& slot) {
    if (!m_pSearch || !slot.HasArray()) return false;
    m_Hash.Clear(m_Tagged.size());
    BMTimeCheck time(m_pSearch->m_Deadline);
    for (int32_t i = 0; i < slot.m_nDocNum; ++i) {
        if (time.Step()) return false;
        // Only documents of this slot that the other operand tagged, so the hash ends up as the
        // intersection.
        if (IsTagged(slot[i])) Add2RetInfoHash(slot[i].shard, slot[i].docOffset);
    }
    return true;
}

bool CForMergeBM::GetBMRet(const CBMRet& slot, CBMRet& out) {
    if (!m_pSearch || !slot.HasArray()) return false;
    out.m_bFree = false;
    BMTimeCheck time(m_pSearch->m_Deadline);
    for (int32_t i = 0; i < slot.m_nDocNum; ++i) {
        if (time.Step()) return false;
        // A full out stops the walk but still returns true; the records left out show in out's
        // approximate mark.
        if (LookupHash(slot[i].shard, slot[i].docOffset) && !AppendPassing(slot[i], out)) break;
    }
    return true;
}

bool CForMergeBM::SetRetInfoHash_OR(const CBMRet& smaller, const CBMRet& larger, CBMRet& out) {
    if (!m_pSearch || !smaller.HasArray() || !larger.HasArray()) return false;
    out.m_bFree = false;
    BMTimeCheck time(m_pSearch->m_Deadline);
    for (int32_t i = 0; i < larger.m_nDocNum; ++i) {
        if (time.Step()) return false;
        // A document in both operands is taken from smaller below, not here: smaller {A,B} and
        // larger {B,C,D} give C, D, A, B.
        if (!IsTagged(larger[i]) && !AppendPassing(larger[i], out)) return true;
    }
    for (int32_t i = 0; i < smaller.m_nDocNum; ++i) {
        if (time.Step()) return false;
        if (!AppendPassing(smaller[i], out)) return true;
    }
    return true;
}

bool CForMergeBM::SetRetInfoHash_NOT(const CBMRet& slot, const CBMRet* /*unused*/, CBMRet& out) {
    if (!m_pSearch || !slot.HasArray()) return false;
    out.m_bFree = false;
    BMTimeCheck time(m_pSearch->m_Deadline);
    for (int32_t i = 0; i < slot.m_nDocNum; ++i) {
        if (time.Step()) return false;
        if (!IsTagged(slot[i]) && !AppendPassing(slot[i], out)) break;
    }
    return true;
}

bool CForMergeBM::GetBMRetEx(const CBMRet& slot, CBMRet& out) {
    if (!m_pSearch) return false;
    BMTimeCheck time(m_pSearch->m_Deadline);
    bool stopped = false;
    const bool copied = GetBMRetEx(slot, out, [&](const bm::Posting& record) {
        // Once the deadline passes, stopped stays true, the clock is not read again and every
        // later record is refused.
        stopped = stopped || time.Step();
        return !stopped && m_pSearch->IsSetBaseOk(record);
    });
    // False when the deadline cut the walk short, even though out keeps the records appended
    // before it.
    return copied && !stopped;
}

}  // namespace qav
