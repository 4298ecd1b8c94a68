// A merged result: hits made by joins, merges and filters.
#pragma once

#include <cstdint>

#include "qav/search/atom/result_handle.h"
#include "qav/search/atom/ret_info.h"
#include "qav/search/atom/zeroed_array.h"

namespace qav {

class CQAVRet {
public:
    // Room for n hits, count 0, free. False when memory is short: the slot
    // then has no handle.
    bool QAVRetInit(int n);
    void QAVRetExit();
    // Count 0, nothing left out, and the slot in use: the start of a new
    // result.
    void Clear() {
        m_nCount = 0;
        m_nLeftOut = 0;
        m_bApproximate = 0;
        m_bFree = 0;
        m_nHandle = NewResultHandle();
    }
    // Appends a copy of the hit; false, with the hit counted as left out,
    // when the result is full.
    bool Add2QAVRetEx(const CRetInfo& info);
    // Takes room for count more hits at the end, as much as is left, and
    // counts the hits it has no room for as left out; returns how many it
    // took. The caller then sets the taken hits, from m_Hits[count before],
    // from as many threads as it likes, before the result is read.
    int64_t TakeRoom(int64_t count);

    // The slot's handle (result_handle.h), new with each result (Clear); 0
    // before set-up.
    uint64_t Handle() const { return m_nHandle; }
    bool IsFree() const { return m_bFree != 0; }

    // m_nCapacity entries; the first m_nCount are set, the others hold
    // anything (MakeUnclearedArray).
    ZeroedArray<CRetInfo> m_Hits;
    int m_nCount = 0;
    int m_nCapacity = 0;
    int64_t m_nLeftOut = 0;      // hits refused for want of room
    uint8_t m_bApproximate = 0;  // hits are missing: cut by a capacity or the time limit, or made from such a result
    uint8_t m_bFree = 1;

private:
    uint64_t m_nHandle = 0;
    int m_nMostCount = 0;  // the highest count since the hits were made: how far they were written
};

}  // namespace qav
