// Document sets of a full-text search: result slots of 10-byte document
// records, and the exact document set the merges work with.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "qav/fulltext/format/bm_files.h"
#include "qav/search/merge/merge_hash.h"

namespace qav {

// One result slot. Its handle, the integer a query program sees, is the
// address of its record array, which stays in place from BMRetInit to
// BMRetExit.
class CBMRet {
public:
    bool BMRetInit(int32_t capacity);
    void BMRetExit();
    // Free again, no records.
    void Clear();
    // Takes the count and records of another slot, as many as fit its own
    // capacity, and its in-use mark.
    void Copy(const CBMRet& other);

    int64_t handle() const { return reinterpret_cast<int64_t>(m_pDocs.get()); }
    bool HasArray() const { return m_pDocs != nullptr; }
    // Appends below the capacity and marks the slot in use; false when full.
    bool Append(const bm::Posting& record);
    const bm::Posting& operator[](int32_t i) const { return m_pDocs[static_cast<size_t>(i)]; }

    std::unique_ptr<bm::Posting[]> m_pDocs;
    int32_t m_nDocNum = 0;
    int32_t m_nCapacity = 0;
    bool m_bFree = true;
};

// Documents identified exactly by (shard, document offset).
inline uint64_t DocumentKey(const bm::Posting& record) {
    return static_cast<uint64_t>(bm::DocKey(record.shard, record.docOffset));
}

// One document of the merge work area.
struct CRetInfoBM {
    void SetRetInfo(uint8_t shard, uint32_t docOffset) {
        m_nShard = shard;
        m_nDocOffset = docOffset;
    }
    uint64_t Key() const { return static_cast<uint64_t>(bm::DocKey(m_nShard, m_nDocOffset)); }

    uint8_t m_nShard = 0;
    uint32_t m_nDocOffset = 0;
};

// The work area of the merges: the documents of one operand, kept between
// merges so that its buckets are reused.
class CForMergeBM {
public:
    // Sizes the set for buckets documents and the two prefilter bitmaps for
    // tagBits bits each (no bitmaps when 0), all empty.
    bool ForMergeInit(int32_t buckets, uint32_t tagBits = 0);
    void ForMergeExit();
    // Replaces the set with the documents of the slot; false for a slot
    // without records array.
    bool SetHashTag(const CBMRet& slot);
    // Empties the set.
    void ClearHashList() { m_Documents.clear(); }
    bool Contains(const bm::Posting& record) const { return m_Documents.count(DocumentKey(record)) != 0; }
    bool Contains(uint64_t key) const { return m_Documents.count(key) != 0; }
    bool LookupHash(uint8_t shard, uint32_t docOffset) const { return Contains(bm::DocKey(shard, docOffset)); }
    // Appends the records of the slot that pass to out, up to its capacity,
    // and marks out in use; out may be the slot itself, which then keeps only
    // its passing records. False for a slot without records array.
    template <typename Passes>
    static bool GetBMRetEx(const CBMRet& slot, CBMRet& out, Passes passes);

    // Prefilter bitmaps over document offsets d: bitmap A holds bit
    // Hash_Jenkins(d) mod the bit count, bitmap B bit Hash_Tomas_Wang(d) mod
    // it. Without bitmaps nothing is set and every test fails.
    void ClearTag();
    void SetTag0(uint32_t docOffset) { SetBit(m_TagA, Hash_Jenkins(docOffset)); }
    void SetTag1(uint32_t docOffset) { SetBit(m_TagB, Hash_Tomas_Wang(docOffset)); }
    bool CheckTag0(uint32_t docOffset) const { return HasBit(m_TagA, Hash_Jenkins(docOffset)); }
    bool CheckTag1(uint32_t docOffset) const { return HasBit(m_TagB, Hash_Tomas_Wang(docOffset)); }
    // Flip the document's bit, so that clearing it twice sets it again.
    void ClearTag0(uint32_t docOffset) { FlipBit(m_TagA, Hash_Jenkins(docOffset)); }
    void ClearTag1(uint32_t docOffset) { FlipBit(m_TagB, Hash_Tomas_Wang(docOffset)); }

private:
    void SetBit(std::vector<uint8_t>& map, uint32_t hash);
    bool HasBit(const std::vector<uint8_t>& map, uint32_t hash) const;
    void FlipBit(std::vector<uint8_t>& map, uint32_t hash);

    std::unordered_set<uint64_t> m_Documents;
    std::vector<uint8_t> m_TagA;
    std::vector<uint8_t> m_TagB;
    uint32_t m_nTagBits = 0;
};

template <typename Passes>
bool CForMergeBM::GetBMRetEx(const CBMRet& slot, CBMRet& out, Passes passes) {
    if (!slot.HasArray()) return false;
    out.m_bFree = false;
    if (&out == &slot) {
        int32_t kept = 0;
        for (int32_t i = 0; i < out.m_nDocNum; ++i)
            if (passes(out[i])) out.m_pDocs[static_cast<size_t>(kept++)] = out[i];
        out.m_nDocNum = kept;
        return true;
    }
    for (int32_t i = 0; i < slot.m_nDocNum; ++i)
        if (passes(slot[i]) && !out.Append(slot[i])) break;
    return true;
}

}  // namespace qav
