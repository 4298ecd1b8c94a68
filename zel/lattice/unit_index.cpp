// The unit index by set: a unit notes the sets it files its identifier text
// in, so that neither filing nor asking hashes and compares that text.
#include <atomic>

#include "zel/lattice/attribute_text.h"
#include "zel/lattice/index_key_ids.h"
#include "zel/lattice/lattice.h"

namespace zel {

namespace {

// Epochs are unique across lattices and threads: a unit's note of its sets
// can never be taken for one of another lattice's index.
std::atomic<uint64_t> g_lastIndexEpoch{0};

}  // namespace

void CLattice::NewIndexEpoch() {
    indexEpoch_ = g_lastIndexEpoch.fetch_add(1, std::memory_order_relaxed) + 1;
    unitTextsOwn_ = true;
    heldBackFilings_.Restart();
}

void CLattice::FileUnit(CUnit& unit, std::string_view name, std::string_view value) {
    ForEachIndexKey(name, value, [&](std::string_view key) { FileUnit(unit, keyValues->ValueSet(key)); });
}

void CLattice::FileUnitType(CUnit& unit, int kind) {
    if (heldBackFilings_.Holding()) {
        heldBackFilings_.HoldType(unit.id, kind);
        return;
    }
    static const int wordKey = IndexKeyId(TypeIndexKey(kUnitWord)), phraseKey = IndexKeyId(TypeIndexKey(kUnitPhrase));
    static const uint32_t wordHash = KVHash(TypeIndexKey(kUnitWord)), phraseHash = KVHash(TypeIndexKey(kUnitPhrase));
    FileUnit(unit, kind == kUnitWord ? IndexSet(wordKey, TypeIndexKey(kUnitWord), wordHash)
                                     : IndexSet(phraseKey, TypeIndexKey(kUnitPhrase), phraseHash));
}

CLattice::NumberedSet& CLattice::NumberedSetSlot(int keyId) const {
    if (static_cast<size_t>(keyId) >= numberedSets_.size()) numberedSets_.resize(static_cast<size_t>(keyId) + 1);
    NumberedSet& numbered = numberedSets_[static_cast<size_t>(keyId)];
    if (numbered.epoch != indexEpoch_) numbered = {indexEpoch_, nullptr, -1};
    return numbered;
}

const CKVTable* CLattice::LookUpIndexSet(int keyId, std::string_view indexKey, uint32_t keyHash) const {
    if (!keyValues) return nullptr;
    // A set, once made, stays in its place until the index is emptied; one
    // not made yet may be made whenever the index takes a new key.
    NumberedSet& numbered = NumberedSetSlot(keyId);
    if (numbered.set) return numbered.set;
    const int keys = keyValues->ValueKeyCount();
    if (numbered.absentAt == keys) return nullptr;
    numbered.set = keyValues->ValueSetOf(indexKey, keyHash);
    if (!numbered.set) numbered.absentAt = keys;
    return numbered.set;
}

CKVTable& CLattice::IndexSet(int keyId, std::string_view indexKey) {
    NumberedSet& numbered = NumberedSetSlot(keyId);
    if (!numbered.set) numbered.set = &keyValues->ValueSet(indexKey);
    return *numbered.set;
}

CKVTable& CLattice::FindOrMakeIndexSet(int keyId, std::string_view indexKey, uint32_t keyHash) {
    NumberedSet& numbered = NumberedSetSlot(keyId);
    if (!numbered.set) numbered.set = &keyValues->ValueSet(indexKey, keyHash);
    return *numbered.set;
}

bool CLattice::SetFiles(const CUnit& unit, const CKVTable& set) const {
    if (!set.AllAppended()) return set.find(unit.Unit.c_str());
    return unit.filedEpoch == indexEpoch_ && unit.ListsFiledSet(set);
}

bool CLattice::IndexFiles(const CUnit& unit, int keyId, std::string_view indexKey, uint32_t keyHash) const {
    if (!keyValues || unit.Unit.empty()) return false;
    if (!unitTextsOwn_) return keyValues->find(indexKey, keyHash, unit.Unit.c_str());
    const CKVTable* set = IndexSetOf(keyId, indexKey, keyHash);
    return set && SetFiles(unit, *set);
}

bool CLattice::IndexFiles(const CUnit& unit, const std::string& key, const std::string& value) const {
    if (!keyValues || unit.Unit.empty()) return false;
    const std::string indexKey = key + "=" + value;
    const uint32_t keyHash = KVHash(indexKey);
    if (!unitTextsOwn_) return keyValues->find(indexKey, keyHash, unit.Unit.c_str());
    const CKVTable* set = keyValues->ValueSetOf(indexKey, keyHash);
    return set && SetFiles(unit, *set);
}

}  // namespace zel
