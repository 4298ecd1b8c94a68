// CKVTable: the grammar library's string-keyed hash store. One table holds
// three independent stores over one fixed array of buckets:
//   relation store  key -> CRelationItem (attribute text and float score)
//   integer store   key -> CKVItem (one integer)
//   value store     key -> an ordered set of distinct values with weights,
//                   itself a CKVTable whose integer store holds the values.
// Emptying keeps records and chain entries for reuse, so a table that is
// emptied and refilled per sentence stops allocating once it has grown.
// The bucket count a table is given is an upper bound: a few keys are found
// by a scan of their store, and the chains, made once a table holds more,
// grow with its content up to that count. A unit's table of three
// attributes thus costs its records, not kilobytes of empty buckets, and
// answers as a table with every bucket would (keys are unique per store).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zel/lattice/reused_text.h"

namespace zel {

// Stored keys and texts are cut to one byte less than these field sizes.
constexpr size_t kRelationKeySize = 1024;
constexpr size_t kRelationTextSize = 51200;
constexpr size_t kKVKeySize = 10240;

struct CRelationItem {
    std::string key;
    std::string text;
    float score = 0;
};

struct CKVItem {
    std::string key;
    int value = 0;
};

class CKVTable;

// Value-store content that a table's owner files only when a reader needs
// it: the lattice's unit index holds back filings most rule bases never ask
// about.
class HeldBackValues {
public:
    // Whether filings held back may add to the key's set.
    virtual bool HoldsBack(std::string_view key) const = 0;
    // Makes every filing held back; the table stops asking this first.
    virtual void FileHeldBack() = 0;
    // false for a key HoldsBack answers false for, told by its first byte
    // without a call: every look-up of a key asks while filings are held.
    bool MayHoldBack(std::string_view key) const {
        return !key.empty() && firstBytes_[static_cast<unsigned char>(key[0])];
    }

protected:
    // firstBytes: the first bytes of the keys HoldsBack may answer true for.
    explicit HeldBackValues(std::string_view firstBytes) {
        for (const char c : firstBytes) firstBytes_[static_cast<unsigned char>(c)] = true;
    }
    ~HeldBackValues() = default;

private:
    std::array<bool, 256> firstBytes_{};
};

struct CKVValueItem {
    std::string key;
    std::unique_ptr<CKVTable> values;
};

class CKVTable {
public:
    CKVTable() = default;
    CKVTable(const CKVTable& other);
    CKVTable& operator=(const CKVTable&) = delete;
    ~CKVTable() = default;

    // Gives a table without buckets n buckets (made as its content needs them).
    void New_Table(int n);
    // Empties all three stores; buckets and records stay for reuse.
    void Clear();
    // The same, and the table finds its keys by a scan again until it holds
    // more than a few, as a new table does: a set taken over for another key
    // (most hold a few texts) hashes none of them.
    void Renew();
    void Clear_Table() { Clear(); }
    void clear() { Clear(); }
    // Frees everything; the table has no buckets afterwards.
    void Free_Table();
    int BucketCount() const { return bucketCount_; }

    // Relation store.
    void Update_Table(const char* key, float score, const char* text);
    void Insert_Table(const char* key, const char* text);
    bool Lookup_Table(const char* key, CRelationItem*& item);
    bool Lookup_Table(const char* key, std::string& text);
    // Relation records in the order they were made, for i below the count.
    int RelationCount() const { return relationCount_; }
    const CRelationItem& RelationAt(int i) const { return *relations_[static_cast<size_t>(i)]; }

    // Integer store; 64 buckets are made on the first insertion.
    void insert(const char* key);
    void insert(const char* key, int value);
    bool find(const char* key) const;
    bool find(const char* key, int& value) const;
    // find(key) || find("*"), in one pass over a table of a few keys: a
    // stored "*" stands for any value.
    bool HoldsOrAny(std::string_view key) const;
    // The i-th integer record; valid until the next insertion.
    CKVItem* GetKV(int i);
    // The key of the i-th integer record, i below size().
    const std::string& IntKeyAt(int i) const { return ints_[static_cast<size_t>(i)].key; }
    int size() const { return bucketCount_ == 0 ? 0 : intCount_; }

    // Value store; 256 buckets are made on the first insertion. While the
    // table has filings held back (null: none), every look-up of a key whose
    // set they may add to, every new key and every enumeration of values
    // has them made first; the key count and the keys by number
    // (ValueKeyCount, ValueKeyAt) tell only the keys made.
    void HoldBack(HeldBackValues* heldBack) { heldBack_ = heldBack; }
    void Insert2KVEx(const char* key, const char* value);
    void Insert2KV(const char* key, const char* value, int weight);
    bool findEx(const char* key, int& index) const;
    // "*" asks only whether the key has a value.
    bool find(const char* key, const char* value) const;
    // The same for a key whose KVHash the caller keeps: a condition asks
    // the lattice's unit index about its one key=value for unit after unit.
    bool find(std::string_view key, uint32_t keyHash, const char* value) const;
    // Whether the key holds this very value ("*" included).
    bool HasValue(const char* key, const char* value) const;
    // The key's set of values (its integer store holds them), null when the
    // key has none: for a caller that asks it about several values.
    const CKVTable* ValueSetOf(std::string_view key) const;
    // The same for a key whose KVHash the caller keeps.
    const CKVTable* ValueSetOf(std::string_view key, uint32_t keyHash) const;
    CKVTable* ValueSetOf(std::string_view key, uint32_t keyHash);
    // The key's set of values, made empty when the key has none: for a
    // caller that adds many plain values under one key (insert() adds one).
    CKVTable& ValueSet(std::string_view key);
    // The same for a key whose KVHash the caller keeps (a numbered index key).
    CKVTable& ValueSet(std::string_view key, uint32_t keyHash);
    // How many keys the value store holds: only ValueSet (and filings held
    // back, as they are made) adds one and only emptying the table removes
    // any, so while the count stays the same a key found absent stays absent.
    int ValueKeyCount() const { return valueCount_; }
    // The i-th key of the value store in the order the keys came, i below
    // ValueKeyCount().
    const std::string& ValueKeyAt(int i) const { return values_[static_cast<size_t>(i)].key; }
    // Integer store: adds a key the caller knows the store lacks, without
    // looking for it, as insert() would add it. While every key of the store
    // came in this way (AllAppended), the caller's own record of what it
    // appended tells what the store holds; insert() ends that until Clear().
    // Such a caller seldom looks a key up, so the key is not chained: a
    // look-up scans the store until the next insertion chains every key.
    void AppendAbsent(std::string_view key);
    bool AllAppended() const { return allAppended_; }
    // Value store: appends each key of other's with its values in order, to
    // a table that lacks them all.
    void AppendValuesOf(const CKVTable& other);
    // n = the key's value count; values[0..n-1] are overwritten in place and
    // the vector grows only when too short.
    void GetKVs(const char* key, std::vector<std::string>& values, int& n) const;
    void GetKVs(const char* key, std::vector<std::pair<std::string, int>>& values, int& n) const;

    // Attribute text (see attribute_text.cpp): items key=value, bare items
    // under "Tag", several values per item.
    void Insert2KV(const char* text);
    void Insert2KV(const char* key, const char* value);
    // The lattice's unit index: key=piece -> unit identifier, plus key=* for
    // keys beginning with 'U' or 'R'.
    void InsertKV2Unit(const char* key, const char* value, const char* unitId);
    // The same two with the lengths known: each view is the whole of a
    // NUL-terminated text, measured once by a unit that adds an attribute
    // to its own table and to the index.
    void Insert2KV(std::string_view key, std::string_view value);
    void InsertKV2Unit(std::string_view key, std::string_view value, std::string_view unitId);
    bool IsKV2Unit(const char* key, const char* value, const char* unitId) const;
    // Items joined by '&', all of which must hold; "*" asks for any value.
    bool CheckExp(const char* condition) const;

    // Every key of the value store with its values in order; keys without
    // values get no entry.
    void CollectKVInfoEx(std::map<std::string, std::vector<std::string>>& out) const;
    // The same in UTF-8, leaving out every key that holds '=' (the index
    // entries of a lattice's table).
    void CollectKVInfoExU8(std::map<std::string, std::vector<std::string>>& out) const;

private:
    static constexpr int kIntStoreBuckets = 64;
    // Before the key is looked up or made.
    void Await(std::string_view key) const {
        if (heldBack_ && heldBack_->MayHoldBack(key) && heldBack_->HoldsBack(key)) heldBack_->FileHeldBack();
    }
    void AwaitAll() const {
        if (heldBack_) heldBack_->FileHeldBack();
    }

    // Keys a scan of their store finds before the table makes chains.
    static constexpr int kScannedKeys = 8;
    enum Store : uint8_t { kRelation, kInteger, kValue };
    struct Entry {
        Store store;
        int index;
        uint32_t hash;  // KVHash of the record's key
    };
    // Chain of one bucket: entries of all three stores in insertion order;
    // only the first `used` are live, the rest are spares.
    struct Bucket {
        std::vector<Entry> entries;
        int used = 0;
    };

    const std::string& KeyAt(Store store, int index) const;
    int CountOf(Store store) const;
    // Notes the record just made (index count - 1 of its store) in the
    // chains, making or widening them when the table has grown past them.
    // hash: the key's hash as FindIndex gave it on the table as it is, or
    // null.
    void AddEntry(Store store, const std::string& key, int index, const uint32_t* hash = nullptr);
    // Chains are a power of two in number, so that a hash finds its chain
    // by a mask.
    void Rechain(size_t buckets);
    // Keys are compared as stored: a key longer than its field finds nothing.
    // When the table has chains, hash (if given) receives the key's hash.
    int FindIndex(Store store, const char* key) const;
    int FindIndex(Store store, std::string_view key, uint32_t* hash = nullptr) const;
    // FindIndex on a table with chains, the key's hash given.
    int FindInChain(Store store, std::string_view key, uint32_t hash) const;
    // FindIndex in the value store for a key whose hash is given.
    int FindValueKey(std::string_view key, uint32_t hash) const;
    // A new empty set under a key the value store lacks (cut to its field,
    // its hash as FindIndex gave it).
    CKVTable& AppendValueSet(std::string_view stored, uint32_t hash);
    template <class Record>
    static Record& NextRecord(std::vector<std::unique_ptr<Record>>& records, int count);
    template <class Record>
    static Record& NextRecord(std::vector<Record>& records, int count);
    // The integer record of a key cut to its field; made (a reused spare
    // keeping the integer it had) when the store lacks it.
    CKVItem& IntRecord(std::string_view key, bool& made);
    // Makes that record; hash: the key's as FindIndex gave it, or null.
    CKVItem& MakeIntRecord(std::string_view key, const uint32_t* hash);

    int bucketCount_ = 0;          // 0: no buckets yet
    // The first chains_ are the chains in use (none while a scan finds the
    // keys); more may be kept from before for reuse.
    std::vector<Bucket> buckets_;
    size_t chains_ = 0;
    std::vector<std::unique_ptr<CRelationItem>> relations_;
    int relationCount_ = 0;
    // Integer and value records lie side by side, so that a scan or a chain
    // reads neighbouring memory; nothing outside keeps a reference to one.
    // A relation record's text is handed out and must stay where it is.
    std::vector<CKVItem> ints_;
    int intCount_ = 0;
    std::vector<CKVValueItem> values_;
    int valueCount_ = 0;
    bool allAppended_ = true;
    // Records were added (AppendAbsent) that the chains lack: look-ups scan.
    bool chainsBehind_ = false;
    HeldBackValues* heldBack_ = nullptr;
};

// Inline: a lattice files every unit of a sentence two or three times, and
// the call cost a third of the filing.
inline void CKVTable::AppendAbsent(std::string_view key) {
    if (bucketCount_ == 0) New_Table(kIntStoreBuckets);
    if (static_cast<size_t>(intCount_) == ints_.size()) ints_.emplace_back();
    SetReusedText(ints_[static_cast<size_t>(intCount_)].key, key.substr(0, std::min(key.size(), kKVKeySize - 1)));
    ++intCount_;
    // A few keys are scanned for in any case.
    if (chains_ != 0 || static_cast<size_t>(relationCount_ + intCount_ + valueCount_) > kScannedKeys)
        chainsBehind_ = true;
}

// Bucket of a key: h = h * 131 + byte (as a signed 8-bit number), 32 bits.
uint32_t KVHash(const char* key);
uint32_t KVHash(std::string_view key);

}  // namespace zel
