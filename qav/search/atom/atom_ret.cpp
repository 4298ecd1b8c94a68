/*
 * Manages a reusable result slot: segment arrays of fixed capacity, a handle, a free flag, copied
 * record buffers and the nodes whose use counts it raised. AtomRetInit sizes the arrays and gives
 * the first handle. Take starts a new result, AddSegment and AddCopiedSegment append until the
 * capacity is reached, and Release only marks the slot free. The raised use counts stay in place
 * until the next Take or AtomRetExit, which lower them through LowerRaised.
 */
#include "qav/search/atom/atom_ret.h"

#include <algorithm>
#include <utility>

#include "qav/index/engine/hash_table.h"

namespace qav {

bool CAtomRet::AtomRetInit(int n) {
    AtomRetExit();
    // At least one entry is allocated, so n of zero or less still gets arrays; the capacity stays
    // max(n, 0), so n = 0 refuses every segment.
    const size_t size = static_cast<size_t>(std::max(n, 1));
    // Segments past the count are never read: the pages an earlier result
    // wrote serve as they are, instead of being emptied when it ends and
    // faulted in zeroed again by the next.
    m_SegRecords = MakeUnclearedArray<const unsigned char*>(size);
    m_SegOffset = MakeUnclearedArray<uint64_t>(size);
    m_SegCount = MakeUnclearedArray<int32_t>(size);
    m_SegWidth = MakeUnclearedArray<uint8_t>(size);
    if (!m_SegRecords || !m_SegOffset || !m_SegCount || !m_SegWidth) {
        AtomRetExit();
        return false;
    }
    m_nCapacity = std::max(n, 0);
    m_nHandle = NewResultHandle();
    return true;
}

void CAtomRet::AtomRetExit() {
    LowerRaised();
    if (m_SegRecords) {
        // The count passed is the larger of the current segments and the most ever set since the
        // arrays were made.
        const size_t written = static_cast<size_t>(std::max(m_nMostSegCount, m_nSegCount));
        NoteWritten(m_SegRecords, written);
        NoteWritten(m_SegOffset, written);
        NoteWritten(m_SegCount, written);
        NoteWritten(m_SegWidth, written);
    }
    m_SegRecords.reset();
    m_SegOffset.reset();
    m_SegCount.reset();
    m_SegWidth.reset();
    m_copiedRecords.clear();
    m_nCapacity = 0;
    m_nSegCount = 0;
    m_nMostSegCount = 0;
    m_bApproximate = 0;
    m_bFree = 1;
    m_nHandle = 0;
}

void CAtomRet::Take() {
    // The previous result, readable until now, gives up its records.
    LowerRaised();
    // The arrays are not emptied; entries past m_nSegCount are simply not read.
    m_nSegCount = 0;
    m_copiedRecords.clear();
    m_bApproximate = 0;
    m_bFree = 0;
    m_nHandle = NewResultHandle();
}

void CAtomRet::Release() { m_bFree = 1; }

bool CAtomRet::AddSegment(const unsigned char* records, uint64_t offset, int32_t count, uint8_t width) {
    if (m_nSegCount >= m_nCapacity) {
        // Hits past the capacity are dropped, and the flag records that the result is incomplete.
        m_bApproximate = 1;
        return false;
    }
    const size_t i = static_cast<size_t>(m_nSegCount++);
    m_SegRecords[i] = records;
    m_SegOffset[i] = offset;
    m_SegCount[i] = count;
    m_SegWidth[i] = width;
    m_nMostSegCount = std::max(m_nMostSegCount, m_nSegCount);
    return true;
}

bool CAtomRet::AddCopiedSegment(std::vector<unsigned char>&& records, uint8_t width) {
    if (m_nSegCount >= m_nCapacity) {
        m_bApproximate = 1;
        return false;
    }
    // Capacity is checked before the buffer is kept, so refused records are not held; count is in
    // whole records, so a trailing partial record is left out.
    const int32_t count = static_cast<int32_t>(records.size() / width);
    m_copiedRecords.push_back(std::move(records));
    // Offset 0, because the copied buffer starts at the first matching record; the pointer stays
    // valid when m_copiedRecords grows, since moving a vector keeps its heap buffer.
    return AddSegment(m_copiedRecords.back().data(), 0, count, width);
}

int64_t CAtomRet::TotalHits() const {
    int64_t total = 0;
    for (int i = 0; i < m_nSegCount; ++i) total += m_SegCount[static_cast<size_t>(i)];
    return total;
}

void CAtomRet::RaiseUse(CHashNode* node) {
    if (!node) return;
    // Every raise is recorded, so LowerRaised lowers a node once for each time it was raised,
    // including repeats of the same node.
    ++node->use_count;
    m_raised.push_back(node);
}

void CAtomRet::LowerRaised() {
    for (CHashNode* node : m_raised) --node->use_count;
    m_raised.clear();
}

}  // namespace qav
