/*
 * Sets up, fills and tears down a CQAVRet's hit array: QAVRetInit allocates at least one entry and
 * takes a fresh handle, Add2QAVRetEx and TakeRoom append or reserve hits up to the capacity while
 * counting the rest as left out, and QAVRetExit passes the highest count reached to NoteWritten
 * before freeing.
 */
#include "qav/search/merge/qav_ret.h"

#include <algorithm>

namespace qav {

bool CQAVRet::QAVRetInit(int n) {
    QAVRetExit();
    // Hits past the count are never read: the pages an earlier result wrote
    // serve as they are.
    m_Hits = MakeUnclearedArray<CRetInfo>(static_cast<size_t>(std::max(n, 1)));
    if (!m_Hits) return false;
    m_nCapacity = std::max(n, 0);
    m_nHandle = NewResultHandle();
    return true;
}

void CQAVRet::QAVRetExit() {
    if (m_Hits) NoteWritten(m_Hits, static_cast<size_t>(std::max(m_nMostCount, m_nCount)));
    m_Hits.reset();
    m_nMostCount = 0;
    m_nCapacity = 0;
    m_nCount = 0;
    m_nLeftOut = 0;
    m_bApproximate = 0;
    m_bFree = 1;
    m_nHandle = 0;
}

bool CQAVRet::Add2QAVRetEx(const CRetInfo& info) {
    if (m_nCount >= m_nCapacity) {
        ++m_nLeftOut;
        return false;
    }
    m_Hits[static_cast<size_t>(m_nCount++)].SetRetInfo(info);
    m_nMostCount = std::max(m_nMostCount, m_nCount);
    return true;
}

int64_t CQAVRet::TakeRoom(int64_t count) {
    // With capacity 10, count 8 and 5 asked, 2 are taken and 3 left out; a negative count takes
    // nothing.
    const int64_t taken = std::clamp<int64_t>(int64_t{m_nCapacity} - m_nCount, 0, std::max<int64_t>(count, 0));
    m_nCount += static_cast<int>(taken);
    m_nMostCount = std::max(m_nMostCount, m_nCount);
    m_nLeftOut += std::max<int64_t>(count, 0) - taken;
    return taken;
}

}  // namespace qav
