/*
 * Implements CKVTable's three stores over shared chains. Each store keeps its records in a vector
 * with a live count, so emptying resets counts and later insertions reuse the spares past them.
 * Look-ups go through FindIndex, which scans the store while there are no chains or chainsBehind_
 * is set, and otherwise hashes the key with KVHash and walks one chain of entries naming a store
 * and a record index. Every new record passes AddEntry, which makes the chains past kScannedKeys
 * keys and rebuilds them wider as keys outgrow them. Value-store calls first let a HeldBackValues
 * owner file its pending content.
 */
#include "zel/lattice/kv_table.h"

#include <algorithm>
#include <cstring>

#include "zel/lattice/reused_text.h"
#include "zel/lattice/text_wrappers.h"

namespace zel {

namespace {

// The bound a table gets when its first key goes into the relation or value store; FloorPowerOfTwo
// of it, 256, caps the chain count.
constexpr int kValueStoreBuckets = 256;
// Chains for about one key each once a scan no longer finds the keys
// (kScannedKeys), widened fourfold as keys come.
constexpr size_t kFirstChains = 16;

// The largest power of two not above n, at least 1.
size_t FloorPowerOfTwo(size_t n) {
    // Doubling only while power is at most n / 2 keeps power from passing n without overflowing: n
    // = 100 stops at 64, and n = 0 or 1 gives 1.
    size_t power = 1;
    while (power <= n / 2) power *= 2;
    return power;
}

// The key cut to its field; the caller's text is left alone.
std::string_view CutKey(std::string_view key, size_t fieldSize) {
    // The view points into the caller's text and lives only as long as it; with fieldSize 1024 a
    // key of 1024 bytes keeps 1023, a key of 1023 keeps all.
    return key.substr(0, key.size() < fieldSize ? key.size() : fieldSize - 1);
}

// Whether text occurs in stored as whole blank-separated items, so that
// "A=1" is not taken for already present in "A=12".
bool HoldsItems(const std::string& stored, const char* text) {
    size_t length = std::strlen(text);
    // Every occurrence is tried, not just the first: in stored "A=12 B=1" the text "A=1" is found
    // at 0, rejected because '2' follows, and no later occurrence exists, so the answer is false.
    for (size_t at = stored.find(text); at != std::string::npos; at = stored.find(text, at + 1)) {
        bool startsItem = at == 0 || stored[at - 1] == ' ';
        bool endsItem = at + length == stored.size() || stored[at + length] == ' ';
        if (startsItem && endsItem) return true;
    }
    return false;
}

}  // namespace

uint32_t KVHash(std::string_view key) {
    uint32_t h = 0;
    // Bytes above 0x7F, as in GBK text, count as negative numbers and the sum wraps modulo 2^32;
    // "AB" gives 65 * 131 + 66 = 8581.
    for (const char c : key) h = h * 131u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return h;
}

uint32_t KVHash(const char* key) { return KVHash(std::string_view(key)); }

// The copy holds nothing back: what other holds back is made first.
CKVTable::CKVTable(const CKVTable& other)
    : bucketCount_((other.AwaitAll(), other.bucketCount_)),
      buckets_(other.buckets_),
      chains_(other.chains_),
      relationCount_(other.relationCount_),
      intCount_(other.intCount_),
      valueCount_(other.valueCount_),
      allAppended_(other.allAppended_),
      chainsBehind_(other.chainsBehind_) {
    // Relation records get allocations of their own, since Lookup_Table hands out pointers to
    // records; the copied chains name records by store and index, so they fit the copy unchanged.
    // The copy's heldBack_ stays null.
    for (const auto& r : other.relations_) relations_.push_back(std::make_unique<CRelationItem>(*r));
    ints_ = other.ints_;
    values_.resize(other.values_.size());
    for (size_t i = 0; i < values_.size(); ++i) {
        values_[i].key = other.values_[i].key;
        values_[i].values = std::make_unique<CKVTable>(*other.values_[i].values);
    }
}

void CKVTable::New_Table(int n) {
    // Only the bound is recorded; no bucket is allocated until AddEntry needs chains, and a table
    // that already has a bound keeps it.
    if (bucketCount_ > 0 || n <= 0) return;
    bucketCount_ = n;
}

void CKVTable::Clear() {
    if (bucketCount_ == 0) return;
    // Only the chains in use are reset, their entries becoming spares; chains_ stays, so the
    // refilled table hashes from its first key.
    for (size_t i = 0; i < chains_; ++i) buckets_[i].used = 0;
    relationCount_ = intCount_ = valueCount_ = 0;
    allAppended_ = true;
    chainsBehind_ = false;
}

void CKVTable::Renew() {
    // The chains are dropped, not emptied: chains made again are emptied
    // as they are made (Rechain).
    if (bucketCount_ == 0) return;
    relationCount_ = intCount_ = valueCount_ = 0;
    allAppended_ = true;
    chainsBehind_ = false;
    chains_ = 0;
}

void CKVTable::Free_Table() {
    bucketCount_ = 0;
    buckets_ = decltype(buckets_)();
    chains_ = 0;
    relations_ = decltype(relations_)();
    ints_ = decltype(ints_)();
    values_ = decltype(values_)();
    relationCount_ = intCount_ = valueCount_ = 0;
    allAppended_ = true;
    chainsBehind_ = false;
}

const std::string& CKVTable::KeyAt(Store store, int index) const {
    const size_t i = static_cast<size_t>(index);
    return store == kRelation ? relations_[i]->key : store == kInteger ? ints_[i].key : values_[i].key;
}

int CKVTable::CountOf(Store store) const {
    return store == kRelation ? relationCount_ : store == kInteger ? intCount_ : valueCount_;
}

void CKVTable::Rechain(size_t buckets) {
    chainsBehind_ = false;
    // The bucket vector only grows, so chains kept from a wider past are reused; every record of
    // all three stores is filed again in store order.
    if (buckets_.size() < buckets) buckets_.resize(buckets);
    for (size_t i = 0; i < buckets; ++i) buckets_[i].used = 0;
    chains_ = buckets;
    for (Store store : {kRelation, kInteger, kValue}) {
        for (int i = 0; i < CountOf(store); ++i) {
            const uint32_t hash = KVHash(KeyAt(store, i));
            // The mask works because buckets is a power of two: with 16 chains, hash 8581 goes to
            // chain 8581 & 15 = 5.
            Bucket& bucket = buckets_[hash & (buckets - 1)];
            if (static_cast<size_t>(bucket.used) == bucket.entries.size()) bucket.entries.emplace_back();
            bucket.entries[static_cast<size_t>(bucket.used++)] = Entry{store, i, hash};
        }
    }
}

void CKVTable::AddEntry(Store store, const std::string& key, int index, const uint32_t* hash) {
    // The count already includes the record being added, because callers pass count++ as the
    // index.
    const size_t keys = static_cast<size_t>(relationCount_ + intCount_ + valueCount_);
    if (chainsBehind_) {
        // The chains as the keys would have widened them one by one.
        const size_t most = FloorPowerOfTwo(static_cast<size_t>(bucketCount_));
        // Example: bound 256 and 40 keys start at 16 chains, grow to 64 because 40 > 32, and stay
        // there because 40 is not above 128.
        size_t chains = std::min(kFirstChains, most);
        while (keys > 2 * chains && chains < most) chains = std::min(4 * chains, most);
        Rechain(chains);
        return;
    }
    // The chains' bound is found only when they are to be made or widened:
    // every insertion passes here.
    if (chains_ == 0) {
        // The ninth key (kScannedKeys is 8) turns scanning into 16 chains, or fewer when the bound
        // is smaller; Rechain files the new record too.
        if (keys > kScannedKeys) Rechain(std::min(kFirstChains, FloorPowerOfTwo(static_cast<size_t>(bucketCount_))));
        return;
    }
    // With 16 chains the 33rd key widens them to 64; once at the bound, chains only lengthen.
    if (keys > 2 * chains_) {
        const size_t most = FloorPowerOfTwo(static_cast<size_t>(bucketCount_));
        if (chains_ < most) {
            Rechain(std::min(4 * chains_, most));
            return;
        }
    }
    // The caller's hash is read only here, past every early return, so only on a table whose
    // chains were current; that is when FindIndex fills it in.
    const uint32_t h = hash ? *hash : KVHash(key);
    Bucket& bucket = buckets_[h & (chains_ - 1)];
    if (static_cast<size_t>(bucket.used) < bucket.entries.size())
        bucket.entries[static_cast<size_t>(bucket.used)] = Entry{store, index, h};
    else
        bucket.entries.push_back(Entry{store, index, h});
    ++bucket.used;
}

int CKVTable::FindIndex(Store store, const char* key) const {
    return key ? FindIndex(store, std::string_view(key)) : -1;
}

int CKVTable::FindIndex(Store store, std::string_view key, uint32_t* hash) const {
    // Every insertion sets a bound first, so a table without one holds no key.
    if (bucketCount_ == 0) return -1;
    const int count = CountOf(store);
    if (chains_ == 0 || chainsBehind_) {
        // A key is in its store at most once among the records in use. The
        // few keys of a unit's table are told apart by length and first
        // byte before their bytes are compared.
        auto scan = [count, key](auto&& keyAt) {
            for (int i = 0; i < count; ++i) {
                const std::string& stored = keyAt(static_cast<size_t>(i));
                // An empty key matches only an empty stored key, without reading a first byte it
                // lacks.
                if (stored.size() == key.size() && (key.empty() || (stored[0] == key[0] &&
                                                                    std::memcmp(stored.data(), key.data(), key.size()) == 0)))
                    return i;
            }
            return -1;
        };
        if (store == kInteger) return scan([this](size_t i) -> const std::string& { return ints_[i].key; });
        if (store == kValue) return scan([this](size_t i) -> const std::string& { return values_[i].key; });
        return scan([this](size_t i) -> const std::string& { return relations_[i]->key; });
    }
    // The hash is computed and handed back only on this path, so after a scan *hash keeps whatever
    // the caller set.
    const uint32_t h = KVHash(key);
    if (hash) *hash = h;
    return FindInChain(store, key, h);
}

int CKVTable::FindInChain(Store store, std::string_view key, uint32_t hash) const {
    const int count = CountOf(store);
    const Bucket& bucket = buckets_[hash & (chains_ - 1)];
    for (int i = 0; i < bucket.used; ++i) {
        const Entry& e = bucket.entries[static_cast<size_t>(i)];
        // A chain mixes the three stores, so the store must match as well as the hash; the key
        // bytes are compared last.
        if (e.hash == hash && e.store == store && e.index < count && KeyAt(store, e.index) == key) return e.index;
    }
    return -1;
}

// The record at index count: a spare when one is kept, else a new one.
template <class Record>
Record& CKVTable::NextRecord(std::vector<std::unique_ptr<Record>>& records, int count) {
    // Counts never exceed the vector's size, so equality is the only case needing a new record; a
    // spare keeps its old fields until the caller overwrites them.
    if (static_cast<size_t>(count) == records.size()) records.push_back(std::make_unique<Record>());
    return *records[static_cast<size_t>(count)];
}

template <class Record>
Record& CKVTable::NextRecord(std::vector<Record>& records, int count) {
    if (static_cast<size_t>(count) == records.size()) records.emplace_back();
    return records[static_cast<size_t>(count)];
}

// ---- relation store ----

void CKVTable::Update_Table(const char* key, float score, const char* text) {
    if (!key) return;
    if (bucketCount_ == 0) New_Table(kValueStoreBuckets);
    const std::string_view stored = CutKey(key, kRelationKeySize);
    if (text == nullptr) text = "";
    // The key is cut before the look-up, so an overlong key and its cut form name the same record.
    int index = FindIndex(kRelation, stored);
    if (index >= 0) {
        CRelationItem& item = *relations_[static_cast<size_t>(index)];
        // A repeated key adds its score even when its text is not kept.
        item.score += score;
        size_t length = std::strlen(text);
        // Text is appended only when non-empty, not already a whole item and within the field:
        // 51190 stored bytes plus a separator and 10 more make 51201, above the 51199 allowed, so
        // the text is dropped.
        if (length > 0 && !HoldsItems(item.text, text) &&
            item.text.size() + 1 + length <= kRelationTextSize - 1) {
            item.text += ' ';
            item.text += text;
        }
        return;
    }
    CRelationItem& item = NextRecord(relations_, relationCount_);
    item.key = stored;
    item.text = CutKey(text, kRelationTextSize);
    item.score = score;
    AddEntry(kRelation, item.key, relationCount_++);
}

void CKVTable::Insert_Table(const char* key, const char* text) {
    if (!key) return;
    if (bucketCount_ == 0) New_Table(kValueStoreBuckets);
    const std::string_view stored = CutKey(key, kRelationKeySize);
    if (text == nullptr) text = "";
    int index = FindIndex(kRelation, stored);
    if (index >= 0) {
        // A repeated key replaces the text and keeps the score.
        relations_[static_cast<size_t>(index)]->text = CutKey(text, kRelationTextSize);
        return;
    }
    CRelationItem& item = NextRecord(relations_, relationCount_);
    item.key = stored;
    item.text = CutKey(text, kRelationTextSize);
    item.score = 0;
    AddEntry(kRelation, item.key, relationCount_++);
}

bool CKVTable::Lookup_Table(const char* key, CRelationItem*& item) {
    int index = FindIndex(kRelation, key);
    if (index < 0) return false;
    // Each record has its own allocation, so the pointer stays put as relations are added; after
    // Clear a refill may reuse the record for another key.
    item = relations_[static_cast<size_t>(index)].get();
    return true;
}

bool CKVTable::Lookup_Table(const char* key, std::string& text) {
    CRelationItem* item = nullptr;
    if (!Lookup_Table(key, item)) return false;
    text = item->text;
    return true;
}

// ---- integer store ----

CKVItem& CKVTable::IntRecord(std::string_view key, bool& made) {
    uint32_t hash = 0;
    const int index = FindIndex(kInteger, key, &hash);
    made = index < 0;
    if (!made) return ints_[static_cast<size_t>(index)];
    // Any key added through a look-up ends the append-only state that AllAppended reports.
    allAppended_ = false;
    return MakeIntRecord(key, &hash);
}

CKVItem& CKVTable::MakeIntRecord(std::string_view key, const uint32_t* hash) {
    if (bucketCount_ == 0) New_Table(kIntStoreBuckets);
    CKVItem& item = NextRecord(ints_, intCount_);
    // A spare often holds the very key again (a table refilled per sentence).
    SetReusedText(item.key, CutKey(key, kKVKeySize));
    // The hash found is the stored key's unless the key was cut.
    AddEntry(kInteger, item.key, intCount_++, item.key.size() == key.size() ? hash : nullptr);
    return item;
}

void CKVTable::insert(const char* key) {
    if (!key) return;
    // A reused spare keeps the integer it had.
    bool made = false;
    IntRecord(key, made);
}

void CKVTable::insert(const char* key, int value) {
    if (!key) return;
    bool made = false;
    CKVItem& item = IntRecord(key, made);
    // A repeated key keeps its first integer: insert("x", 1) then insert("x", 5) leaves 1.
    if (made) item.value = value;
}

bool CKVTable::find(const char* key) const { return FindIndex(kInteger, key) >= 0; }

bool CKVTable::HoldsOrAny(std::string_view key) const {
    if (bucketCount_ == 0) return false;
    // With current chains the key and "*" are two hashed look-ups; otherwise one scan checks both
    // on each record.
    if (chains_ != 0 && !chainsBehind_) return FindIndex(kInteger, key) >= 0 || FindIndex(kInteger, "*") >= 0;
    for (int i = 0; i < intCount_; ++i) {
        const std::string& stored = ints_[static_cast<size_t>(i)].key;
        if (stored == key || (stored.size() == 1 && stored[0] == '*')) return true;
    }
    return false;
}

bool CKVTable::find(const char* key, int& value) const {
    int index = FindIndex(kInteger, key);
    if (index < 0) return false;
    value = ints_[static_cast<size_t>(index)].value;
    return true;
}

CKVItem* CKVTable::GetKV(int i) {
    if (bucketCount_ == 0 || i < 0 || i >= intCount_) return nullptr;
    return &ints_[static_cast<size_t>(i)];
}

// ---- value store ----

CKVTable& CKVTable::ValueSet(std::string_view key) {
    // Held-back filings that may add this key are made first, so a key they would create is found
    // rather than appended a second time.
    Await(key);
    if (bucketCount_ == 0) New_Table(kValueStoreBuckets);
    const std::string_view stored = CutKey(key, kKVKeySize);
    uint32_t hash = 0;
    const int index = FindIndex(kValue, stored, &hash);
    return index >= 0 ? *values_[static_cast<size_t>(index)].values : AppendValueSet(stored, hash);
}

CKVTable& CKVTable::ValueSet(std::string_view key, uint32_t keyHash) {
    // A key cut to its field has another hash.
    if (key.size() >= kKVKeySize) return ValueSet(key);
    if (bucketCount_ == 0) New_Table(kValueStoreBuckets);
    const int index = FindValueKey(key, keyHash);
    return index >= 0 ? *values_[static_cast<size_t>(index)].values : AppendValueSet(key, keyHash);
}

CKVTable& CKVTable::AppendValueSet(std::string_view stored, uint32_t hash) {
    CKVValueItem& item = NextRecord(values_, valueCount_);
    SetReusedText(item.key, stored);
    // A spare set is renewed rather than replaced, keeping its records for reuse while dropping
    // its chains.
    if (item.values)
        item.values->Renew();
    else
        item.values = std::make_unique<CKVTable>();
    AddEntry(kValue, item.key, valueCount_++, &hash);
    return *item.values;
}

void CKVTable::AppendValuesOf(const CKVTable& other) {
    // Held-back content of both tables is filed first, so other's store is copied complete.
    AwaitAll();
    other.AwaitAll();
    if (other.valueCount_ > 0 && bucketCount_ == 0) New_Table(kValueStoreBuckets);
    for (int i = 0; i < other.valueCount_; ++i) {
        const CKVValueItem& from = other.values_[static_cast<size_t>(i)];
        CKVValueItem& item = NextRecord(values_, valueCount_);
        SetReusedText(item.key, from.key);
        if (item.values)
            item.values->Renew();
        else
            item.values = std::make_unique<CKVTable>();
        AddEntry(kValue, item.key, valueCount_++);
        // Values go into the fresh set in other's order without a look-up; their integers are not
        // copied.
        for (int k = 0; k < from.values->intCount_; ++k)
            item.values->AppendAbsent(from.values->ints_[static_cast<size_t>(k)].key);
    }
}

void CKVTable::Insert2KVEx(const char* key, const char* value) {
    if (!key || !value) return;
    ValueSet(key).insert(value);
}

void CKVTable::Insert2KV(const char* key, const char* value, int weight) {
    if (!key || !value) return;
    // The weight is kept only when the value is new to the key's set.
    ValueSet(key).insert(value, weight);
}

bool CKVTable::findEx(const char* key, int& index) const {
    if (key) Await(key);
    int found = FindIndex(kValue, key);
    if (found < 0) return false;
    index = found;
    return true;
}

bool CKVTable::find(const char* key, const char* value) const {
    if (key) Await(key);
    int index = FindIndex(kValue, key);
    if (index < 0 || !value) return false;
    // "*" is answered from the key alone, without reading its set.
    if (std::strcmp(value, "*") == 0) return true;
    return values_[static_cast<size_t>(index)].values->find(value);
}

int CKVTable::FindValueKey(std::string_view key, uint32_t hash) const {
    Await(key);
    if (bucketCount_ == 0) return -1;
    return chains_ == 0 || chainsBehind_ ? FindIndex(kValue, key) : FindInChain(kValue, key, hash);
}

bool CKVTable::find(std::string_view key, uint32_t keyHash, const char* value) const {
    if (!value) return false;
    const int index = FindValueKey(key, keyHash);
    if (index < 0) return false;
    if (std::strcmp(value, "*") == 0) return true;
    return values_[static_cast<size_t>(index)].values->find(value);
}

bool CKVTable::HasValue(const char* key, const char* value) const {
    if (key) Await(key);
    const int index = FindIndex(kValue, key);
    // Unlike find, "*" is looked up here as a stored value.
    return index >= 0 && value && values_[static_cast<size_t>(index)].values->find(value);
}

const CKVTable* CKVTable::ValueSetOf(std::string_view key) const {
    Await(key);
    const int index = FindIndex(kValue, key);
    return index < 0 ? nullptr : values_[static_cast<size_t>(index)].values.get();
}

const CKVTable* CKVTable::ValueSetOf(std::string_view key, uint32_t keyHash) const {
    const int index = FindValueKey(key, keyHash);
    return index < 0 ? nullptr : values_[static_cast<size_t>(index)].values.get();
}

CKVTable* CKVTable::ValueSetOf(std::string_view key, uint32_t keyHash) {
    const int index = FindValueKey(key, keyHash);
    return index < 0 ? nullptr : values_[static_cast<size_t>(index)].values.get();
}

void CKVTable::GetKVs(const char* key, std::vector<std::string>& values, int& n) const {
    n = 0;
    if (key) Await(key);
    int index = FindIndex(kValue, key);
    // A key without a value set leaves n at 0 and values untouched.
    if (index < 0) return;
    const CKVTable& set = *values_[static_cast<size_t>(index)].values;
    for (; n < set.intCount_; ++n) {
        if (static_cast<size_t>(n) == values.size()) values.emplace_back();
        values[static_cast<size_t>(n)] = set.ints_[static_cast<size_t>(n)].key;
    }
}

void CKVTable::GetKVs(const char* key, std::vector<std::pair<std::string, int>>& values, int& n) const {
    n = 0;
    if (key) Await(key);
    int index = FindIndex(kValue, key);
    if (index < 0) return;
    const CKVTable& set = *values_[static_cast<size_t>(index)].values;
    for (; n < set.intCount_; ++n) {
        if (static_cast<size_t>(n) == values.size()) values.emplace_back();
        const CKVItem& item = set.ints_[static_cast<size_t>(n)];
        values[static_cast<size_t>(n)] = {item.key, item.value};
    }
}

void CKVTable::CollectKVInfoEx(std::map<std::string, std::vector<std::string>>& out) const {
    out.clear();
    // Filings are made before the bound is checked, since they may bring the table's first keys.
    AwaitAll();
    if (bucketCount_ == 0) return;
    for (int i = 0; i < valueCount_; ++i) {
        const CKVValueItem& record = values_[static_cast<size_t>(i)];
        const CKVTable& set = *record.values;
        if (set.size() == 0) continue;
        std::vector<std::string>& list = out[record.key];
        for (int k = 0; k < set.intCount_; ++k) list.push_back(set.ints_[static_cast<size_t>(k)].key);
    }
}

void CKVTable::CollectKVInfoExU8(std::map<std::string, std::vector<std::string>>& out) const {
    std::map<std::string, std::vector<std::string>> gbk;
    CollectKVInfoEx(gbk);
    out.clear();
    for (const auto& [key, values] : gbk) {
        // Keys holding '=' are dropped before conversion, so the GBK key decides; a value holding
        // '=' is kept.
        if (key.find('=') != std::string::npos) continue;
        std::vector<std::string>& list = out[Utf8Of(key.c_str())];
        for (const std::string& value : values) list.push_back(Utf8Of(value.c_str()));
    }
}

}  // namespace zel
