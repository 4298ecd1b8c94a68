// Document sets of a full-text search: result slots of 10-byte document
// records, and the exact document set the merges work with.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "qav/fulltext/format/bm_files.h"
#include "qav/fulltext/search/bm_doc_hash.h"
#include "qav/fulltext/search/bm_kept_array.h"
#include "qav/search/atom/result_handle.h"
#include "qav/search/merge/merge_hash.h"

namespace qav {

class CBMSearch;

// One result slot. Its handle, the integer a query program sees, is new with
// each result the slot is given and each Clear (result_handle.h). Its records
// take memory as they come, up to the capacity: every query sets up its
// slots, and most fill them with a page of documents or none.
class CBMRet {
public:
    bool BMRetInit(int32_t capacity);
    void BMRetExit();
    // Free again, no records.
    void Clear();
    // Takes the count and records of another slot, as many as fit its own
    // capacity, and its in-use mark.
    void Copy(const CBMRet& other);

    int64_t handle() const { return m_nHandle; }
    // A new handle, for a new result given to the slot.
    void Renew() { m_nHandle = static_cast<int64_t>(NewResultHandle()); }
    bool HasArray() const { return m_bSetUp; }
    // Appends below the capacity and marks the slot in use; false when full,
    // which marks the slot approximate and logs the capacity the first time.
    bool Append(const bm::Posting& record);
    // Takes room for this many records at once, the capacity at most, for a
    // caller that knows how many it appends.
    void Reserve(size_t records);
    // Append the record of these parts: both mark the slot in use and,
    // given a search, let through only a document that passes its base
    // filter (Insert) or its base filter and condition (InsertType). False
    // when the record is not appended.
    bool Insert(uint8_t field, uint32_t termListOffset, uint32_t docOffset, uint8_t shard, CBMSearch* search);
    bool InsertType(uint8_t field, uint32_t termListOffset, uint32_t docOffset, uint8_t shard, CBMSearch* search);
    const bm::Posting& operator[](int32_t i) const { return m_Docs[static_cast<size_t>(i)]; }
    // Keeps the first count records.
    void Truncate(int32_t count);

    int32_t m_nDocNum = 0;
    int32_t m_nCapacity = 0;
    bool m_bFree = true;
    // Records were left out because the slot was full.
    bool m_bApproximate = false;

private:
    friend class CForMergeBM;  // keeps the passing records of a slot in place

    BMKeptArray<bm::Posting> m_Docs;  // m_nDocNum records
    bool m_bSetUp = false;
    int64_t m_nHandle = 0;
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

// The work area of the merges. SetHashTag tags the documents of one operand:
// two bitmaps over document offsets answer "surely not tagged" for most
// others in two bit tests, and an exact set of the tagged documents confirms
// the rest, so that two documents whose bits collide are never taken for
// each other. The hash holds the documents an AND found in both operands.
// Both are emptied and refilled by each merge and keep their memory.
class CForMergeBM {
public:
    // Sets the two bitmaps to tagBits bits each (none when 0: every test then
    // goes to the exact set), all empty. search is the owner whose base
    // filter the merges apply. The hash and the bitmaps take their memory at
    // their first use: a query that merges nothing costs none.
    bool ForMergeInit(uint32_t tagBits = 0, CBMSearch* search = nullptr);
    void ForMergeExit();

    // Tags exactly the documents of the slot, forgetting earlier ones; false
    // (nothing changed) without an owning search or for a slot without
    // records array.
    bool SetHashTag(const CBMRet& slot);
    // Whether SetHashTag tagged the document.
    bool IsTagged(uint8_t shard, uint32_t docOffset) const;
    bool IsTagged(const bm::Posting& record) const { return IsTagged(record.shard, record.docOffset); }

    void Add2RetInfoHash(uint8_t shard, uint32_t docOffset);
    bool LookupHash(uint8_t shard, uint32_t docOffset) const;
    // Empties the hash; the tagged documents stay.
    void ClearHashList() { m_Hash.Clear(); }

    // The merges. Each marks out in use and appends what passes the owner's
    // base filter until out is full (further records are dropped). out must
    // not be one of the operands. False for an operand without records array
    // (or without an owning search), or once the owner's deadline has
    // passed (the output then holds part of the result).
    // AND, after SetHashTag (S): the hash becomes the documents of the slot
    // that are tagged.
    bool SetRetInfoHash(const CBMRet& slot);
    // AND: the records of the slot whose document is in the hash, in order.
    bool GetBMRet(const CBMRet& slot, CBMRet& out);
    // OR, after SetHashTag (smaller): the records of larger whose document
    // is not tagged, then all of smaller's.
    bool SetRetInfoHash_OR(const CBMRet& smaller, const CBMRet& larger, CBMRet& out);
    // NOT, after SetHashTag (the subtracted slot): the records of the slot
    // whose document is not tagged, in order.
    bool SetRetInfoHash_NOT(const CBMRet& slot, const CBMRet* unused, CBMRet& out);
    // The records of the slot that pass the base filter.
    bool GetBMRetEx(const CBMRet& slot, CBMRet& out);

    // Appends the records of the slot that pass to out, up to its capacity,
    // and marks out in use; out may be the slot itself, which then keeps only
    // its passing records. False for a slot without records array.
    template <typename Passes>
    static bool GetBMRetEx(const CBMRet& slot, CBMRet& out, Passes passes);

    // Prefilter bitmaps over document offsets d: bitmap A holds bit
    // Hash_Jenkins(d) mod the bit count, bitmap B bit Hash_Tomas_Wang(d) mod
    // it. Without bitmaps nothing is set and every test fails. ClearTag also
    // forgets the tagged documents.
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
    // Appends the record to out when it passes the base filter; false once
    // out is full.
    bool AppendPassing(const bm::Posting& record, CBMRet& out) const;

    BMDocHash m_Tagged;
    BMDocHash m_Hash;
    std::vector<uint8_t> m_TagA;
    std::vector<uint8_t> m_TagB;
    uint32_t m_nTagBits = 0;
    CBMSearch* m_pSearch = nullptr;
};

template <typename Passes>
bool CForMergeBM::GetBMRetEx(const CBMRet& slot, CBMRet& out, Passes passes) {
    if (!slot.HasArray()) return false;
    out.m_bFree = false;
    if (&out == &slot) {
        int32_t kept = 0;
        for (int32_t i = 0; i < out.m_nDocNum; ++i)
            if (passes(out[i])) out.m_Docs[static_cast<size_t>(kept++)] = out[i];
        out.Truncate(kept);
        return true;
    }
    for (int32_t i = 0; i < slot.m_nDocNum; ++i)
        if (passes(slot[i]) && !out.Append(slot[i])) break;
    return true;
}

}  // namespace qav
