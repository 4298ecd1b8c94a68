/*
 * Manages the working memory of a merge: a bucket array of entry pointers with two count arrays, a
 * pool of CRetInfoEx entries handed out by NewEntry, and two tag bit maps that mark a key under
 * two different hashes, backed by an exact sorted key list. ForMergeInit sizes and allocates
 * these, PrepareForMerge grows them to fit the hit counts of a merge, and ForMergeExit drops them
 * and hands back the join tables taken at init. ClearHashList and ClearTag reset contents between
 * uses. Only while m_bWritten is false does ForMergeExit pass the arrays to FreeUnwritten before
 * dropping them.
 */
#include "qav/search/merge/for_merge.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "qav/search/merge/kept_join_areas.h"
#include "qav/search/merge/merge_hash.h"

namespace qav {

namespace {

// Sizes come from the configuration and from hit counts; keep them in int.
int ClampSize(int64_t size) { return static_cast<int>(std::clamp<int64_t>(size, 0, INT_MAX)); }

}  // namespace

bool CForMerge::ForMergeInit(int hashSize, int tagSize, CQAVSearch* owner) {
    m_pOwner = owner;
    TakeJoinTables(m_JoinMarks, m_JoinHits);
    hashSize = std::max(hashSize, 0);
    tagSize = std::max(tagSize, 0);
    // Arrays made for other sizes are not reused.
    if (hashSize != m_nBucketCount) {
        m_Buckets.reset();
        for (auto& counts : m_BucketCount) counts.reset();
    }
    if (tagSize != m_nTagSize)
        for (auto& map : m_Tag) map.reset();
    m_nBucketCount = hashSize;
    m_nTagSize = tagSize;
    bool ok = true;
    if (m_nBucketCount > 0) {
        const size_t buckets = static_cast<size_t>(m_nBucketCount);
        // Fresh arrays come zeroed; only reused ones are cleared.
        if (m_Buckets) ClearHashList();
        else m_Buckets = MakeZeroedArray<CRetInfoEx*>(buckets);
        for (auto& counts : m_BucketCount)
            if (!counts) counts = MakeZeroedArray<uint16_t>(buckets);
        // If any of the three bucket arrays failed, all three are dropped and the count is set to
        // 0, so a partial set is never kept and the call returns false.
        if (!m_Buckets || !m_BucketCount[0] || !m_BucketCount[1]) {
            m_Buckets.reset();
            for (auto& counts : m_BucketCount) counts.reset();
            m_nBucketCount = 0;
            ok = false;
        }
        // An existing pool is kept whatever its size. A new pool gets four entries per bucket, so
        // 1000 buckets give 4000 entries.
        if (!m_Pool) {
            const int64_t entries = 4 * int64_t{m_nBucketCount};
            m_Pool = MakeZeroedArray<CRetInfoEx>(static_cast<size_t>(entries));
            m_nPoolCapacity = m_Pool ? ClampSize(entries) : 0;
        }
        m_nPoolUsed = 0;
    }
    if (m_nTagSize > 0) {
        for (auto& map : m_Tag) {
            if (map) {
                std::memset(map.get(), 0, static_cast<size_t>(m_nTagSize));
                m_bWritten = true;
            } else {
                map = MakeZeroedArray<uint8_t>(static_cast<size_t>(m_nTagSize));
            }
        }
        // Both tag maps are needed, since every key is marked in both; if either is missing, both
        // are dropped.
        if (!m_Tag[0] || !m_Tag[1]) {
            for (auto& map : m_Tag) map.reset();
            m_nTagSize = 0;
            ok = false;
        }
    }
    return ok;
}

bool CForMerge::PrepareForMerge(int64_t larger, int64_t smaller) {
    bool ok = true;
    // The arrays are rebuilt when there are fewer buckets than a quarter of the larger input, or
    // fewer tag bytes than ten per hit of the smaller input. For example, larger 8000 and smaller
    // 100 need 2000 buckets and 1000 bytes. Sizes never shrink.
    if (m_nBucketCount < larger / 4 || m_nTagSize < 10 * smaller) {
        const int buckets = ClampSize(std::max<int64_t>(m_nBucketCount, larger / 4));
        const int tagBytes = ClampSize(std::max<int64_t>(m_nTagSize, 10 * smaller));
        // Rebuilding goes through ForMergeExit, which also empties the candidates, the tag keys
        // and the passed list.
        CQAVSearch* owner = m_pOwner;
        ForMergeExit();
        ok = ForMergeInit(buckets, tagBytes, owner);
    }
    // The pool must hold one entry per hit of the larger input. A smaller pool is replaced by a
    // fresh zeroed one.
    if (m_nPoolCapacity < larger) {
        m_Pool = MakeZeroedArray<CRetInfoEx>(static_cast<size_t>(ClampSize(larger)));
        m_nPoolCapacity = m_Pool ? ClampSize(larger) : 0;
    }
    m_nPoolUsed = 0;
    return ok;
}

void CForMerge::ForMergeExit() {
    if (!m_bWritten) {
        FreeUnwritten(m_Pool);
        FreeUnwritten(m_Buckets);
        for (auto& counts : m_BucketCount) FreeUnwritten(counts);
        for (auto& map : m_Tag) FreeUnwritten(map);
    }
    m_Pool.reset();
    m_Buckets.reset();
    for (auto& counts : m_BucketCount) counts.reset();
    for (auto& map : m_Tag) map.reset();
    m_nBucketCount = 0;
    m_nTagSize = 0;
    m_nPoolUsed = 0;
    m_nPoolCapacity = 0;
    m_Candidates.clear();
    m_TagKeys.clear();
    m_Passed.clear();
    KeepJoinTables(m_JoinMarks, m_JoinHits);
    GiveBackHitLists(m_JoinProbeHits);
}

void CForMerge::ClearHashList() {
    // Without a bucket array nothing is cleared, but the pool count is still reset.
    const size_t buckets = m_Buckets ? static_cast<size_t>(m_nBucketCount) : 0;
    if (buckets > 0) {
        m_bWritten = true;
        std::fill_n(m_Buckets.get(), buckets, nullptr);
        for (auto& counts : m_BucketCount) std::memset(counts.get(), 0, buckets * sizeof(uint16_t));
    }
    m_nPoolUsed = 0;
}

void CForMerge::ClearTag() {
    for (auto& map : m_Tag) {
        if (!map) continue;
        m_bWritten = true;
        std::memset(map.get(), 0, static_cast<size_t>(m_nTagSize));
    }
    m_TagKeys.clear();
}

void CForMerge::SetTag(int map, uint32_t h) {
    if (m_nTagSize <= 0 || !m_Tag[map]) return;
    m_bWritten = true;
    const uint64_t bit = TagBit(h);
    m_Tag[map][bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
}

bool CForMerge::HasTag(int map, uint32_t h) const {
    if (m_nTagSize <= 0 || !m_Tag[map]) return false;
    const uint64_t bit = TagBit(h);
    return (m_Tag[map][bit / 8] >> (bit % 8)) & 1u;
}

void CForMerge::ResetTag(int map, uint32_t h) {
    if (m_nTagSize <= 0 || !m_Tag[map]) return;
    m_bWritten = true;
    const uint64_t bit = TagBit(h);
    m_Tag[map][bit / 8] &= static_cast<uint8_t>(~(1u << (bit % 8)));
}

// HasTagKeyBits needs both bits set and HasNoTagKeyBits needs both clear. A key with only one of
// its bits set satisfies neither test.
void CForMerge::SetTagKey(uint32_t key) {
    SetTag(0, Hash_Jenkins(key));
    SetTag(1, Hash_Tomas_Wang(key));
}

bool CForMerge::HasTagKeyBits(uint32_t key) const {
    return HasTag(0, Hash_Jenkins(key)) && HasTag(1, Hash_Tomas_Wang(key));
}

bool CForMerge::HasNoTagKeyBits(uint32_t key) const {
    return !HasTag(0, Hash_Jenkins(key)) && !HasTag(1, Hash_Tomas_Wang(key));
}

void CForMerge::ResetTagKey(uint32_t key) {
    ResetTag(0, Hash_Jenkins(key));
    ResetTag(1, Hash_Tomas_Wang(key));
}

// The bit test turns most absent keys away cheaply. The binary search needs m_TagKeys sorted,
// which SortTagKeys provides after keys are added.
bool CForMerge::HasTagKey(uint32_t key, uint64_t exactKey) const {
    return HasTagKeyBits(key) && std::binary_search(m_TagKeys.begin(), m_TagKeys.end(), exactKey);
}

void CForMerge::SortTagKeys() {
    std::sort(m_TagKeys.begin(), m_TagKeys.end());
    // Duplicates are removed so that each exact key appears once.
    m_TagKeys.erase(std::unique(m_TagKeys.begin(), m_TagKeys.end()), m_TagKeys.end());
}

CRetInfoEx* CForMerge::NewEntry() {
    // Returns null when there is no pool or it is used up. Reused entries keep their old fields;
    // only next is reset here.
    if (!m_Pool || m_nPoolUsed >= m_nPoolCapacity) return nullptr;
    m_bWritten = true;  // the entry, and the bucket it is hung on
    CRetInfoEx* entry = &m_Pool[static_cast<size_t>(m_nPoolUsed++)];
    entry->next = nullptr;
    return entry;
}

}  // namespace qav
