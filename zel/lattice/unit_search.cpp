/*
 * Finds lattice units that match attribute conditions, and collects a unit's attribute values.
 * CollectValues merges the built-in names for the unit's kind with the unit's own attribute table.
 * CheckUnitByKV narrows a condition to one index key (the item itself, or the rarest '&' item) and
 * keeps the ids under that key whose unit lies within from..to. GetUnitByKV runs each
 * blank-separated part through CheckUnitByKV. KVCount fills the shared workList, and CheckUnitByKV
 * reads it right afterwards, so any other fill of workList between those two calls would replace
 * the ids.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "zel/lattice/lattice.h"
#include "zel/lattice/text_wrappers.h"
#include "zel/lattice/value_text.h"

namespace zel {

namespace {

// Built-in names collected for every unit past the character kind.
const char* const kPlaceholderNames[] = {"HeadWord", "Word", "UnitNo"};
// Collected for units whose kind is kUnitChar or later; kinds before it take only the three names
// above.
const char* const kUnitNames[] = {"HeadWord", "Word",    "UnitNo", "UChunk", "ChunkID",  "Char",
                                  "ClauseID", "GroupID", "From",   "To",     "CharType", "Tag"};

// Writes id into slot n and advances n, and grows ids only when it is full. A reused vector keeps
// its size, so slots past n may hold stale ids, and callers read only the first n.
void Put(std::vector<std::string>& ids, int& n, const std::string& id) {
    if (ids.size() == static_cast<size_t>(n)) ids.emplace_back();
    ids[static_cast<size_t>(n++)] = id;
}

}  // namespace

namespace {

// The built-in values of the unit's kind, then its own table's, which
// replace built-in entries of the same name. In UTF-8, empty built-in values
// are left out and the own table leaves out keys holding '='.
void CollectValues(CUnit& unit, bool utf8, std::map<std::string, std::vector<std::string>>& out) {
    out.clear();
    std::vector<std::string> values;
    int n = 0;
    auto collect = [&](const char* name) {
        // GetKVs sets n; only the first n entries of the reused values vector belong to this name.
        unit.GetKVs(name, values, n);
        std::vector<std::string> kept;
        for (int k = 0; k < n; ++k) {
            const std::string& value = values[static_cast<size_t>(k)];
            if (!utf8) {
                kept.push_back(value);
            } else if (!value.empty()) {
                kept.push_back(Utf8Of(value.c_str()));
            }
        }
        // A name with no kept values gets no entry, so out never holds an empty list.
        if (!kept.empty()) out[name] = std::move(kept);
    };
    if (unit.UnitType < kUnitChar) {
        for (const char* name : kPlaceholderNames) collect(name);
    } else {
        for (const char* name : kUnitNames) collect(name);
    }
    if (!unit.attributes) return;
    std::map<std::string, std::vector<std::string>> own;
    if (utf8) {
        unit.attributes->CollectKVInfoExU8(own);
    } else {
        unit.attributes->CollectKVInfoEx(own);
    }
    // The own table replaces whole lists by name: an own "Word" drops every built-in Word value.
    for (auto& entry : own) out[entry.first] = std::move(entry.second);
}

}  // namespace

void CUnit::CollectKVInfoEx(std::map<std::string, std::vector<std::string>>& out) { CollectValues(*this, false, out); }

void CUnit::CollectKVInfoExU8(std::map<std::string, std::vector<std::string>>& out) { CollectValues(*this, true, out); }

// Leaves the ids under key in workList for the caller to read by index.
int CLattice::KVCount(const char* key) {
    int n = 0;
    keyValues->GetKVs(key, workList, n);
    return n;
}

// Returns 0 when no key can be used: there is no index, the condition is null, '|' appears without
// '&', or no '&' item has any ids. Returns 1 when the condition itself is the key and its ids are
// exact. Returns 2 when the key is only the rarest '&' item, so the other items still need
// checking. For "A&B" with A holding 40 ids and B holding 3, the key is B and the result is 2.
int CLattice::CandidateKey(const char* condition, std::string& key) {
    if (!keyValues || !condition) return 0;
    const bool all = std::strchr(condition, '&') != nullptr;
    if (!all && std::strchr(condition, '|')) return 0;
    key = condition;
    if (all) {
        std::map<std::string, int> counts;
        std::vector<std::string> items;
        SplitStr(condition, "&", items);
        for (const std::string& item : items)
            if (int count = KVCount(item.c_str())) counts.emplace(item, count);
        if (counts.empty()) return 0;
        auto rarest = counts.begin();
        // The strict < keeps the first of equal counts, in the map's text order.
        for (auto it = counts.begin(); it != counts.end(); ++it)
            if (it->second < rarest->second) rarest = it;
        key = rarest->first;
    }
    return all ? 2 : 1;
}

int CLattice::CheckUnitByKV(int from, int to, const char* condition, std::vector<std::string>& ids, int& n) {
    std::string key;
    const int proof = CandidateKey(condition, key);
    if (proof == 0) return 0;
    const int count = KVCount(key.c_str());
    if (count == 0) return 0;
    // n is reset only once a key with ids is found; on a 0 return it keeps the caller's value.
    n = 0;
    for (int i = 0; i < count; ++i) {
        const std::string& id = workList[static_cast<size_t>(i)];
        CUnit* unit = GetLatticeUnit(id.c_str());
        if (unit && unit->InColumns(from, to)) Put(ids, n, id);
    }
    return proof;
}

int CLattice::CheckUnitByKV(int from, int to, const char* condition, std::vector<CUnit*>& units) {
    units.clear();
    if (!keyValues || !condition) return 0;
    // A single item, what entry conditions mostly are, is the key itself:
    // its texts are read where the index keeps them.
    if (!std::strchr(condition, '&')) {
        if (std::strchr(condition, '|')) return 0;
        // The set's entry keys are the unit ids, so no copy into workList is needed.
        CKVTable* set = keyValues->ValueSetOf(condition, KVHash(condition));
        if (!set || set->size() == 0) return 0;
        for (int i = 0; i < set->size(); ++i) {
            CUnit* unit = GetLatticeUnit(set->GetKV(i)->key.c_str());
            if (unit && unit->InColumns(from, to)) units.push_back(unit);
        }
        // Returns 1 even when no unit lies in range, in which case units stays empty.
        return 1;
    }
    std::string key;
    const int proof = CandidateKey(condition, key);
    if (proof == 0) return 0;
    const int count = KVCount(key.c_str());
    if (count == 0) return 0;
    for (int i = 0; i < count; ++i) {
        CUnit* unit = GetLatticeUnit(workList[static_cast<size_t>(i)].c_str());
        if (unit && unit->InColumns(from, to)) units.push_back(unit);
    }
    return proof;
}

// Ids found for different parts are appended one after another, and an id matching two parts
// appears twice.
void CLattice::GetUnitByKV(int from, int to, const char* condition, std::vector<std::string>& ids, int& n) {
    n = 0;
    std::vector<std::string> parts, candidates;
    SplitStr(condition, " ", parts);
    for (const std::string& part : parts) {
        int found = 0;
        const int proof = CheckUnitByKV(from, to, part.c_str(), candidates, found);
        if (proof == 1) {
            for (int i = 0; i < found; ++i) Put(ids, n, candidates[static_cast<size_t>(i)]);
        } else if (proof == 2) {
            for (int i = 0; i < found; ++i) {
                CUnit* unit = GetLatticeUnit(candidates[static_cast<size_t>(i)].c_str());
                // Proof 2 only means the rarest item matched, so the whole part is checked again
                // on the unit.
                if (unit && unit->CheckAtt(part.c_str())) Put(ids, n, candidates[static_cast<size_t>(i)]);
            }
        } else {
            // No usable key: every unit of every column past reservedUnits is tested, without
            // regard to from..to.
            for (int c = 0; c < columnCount; ++c) {
                CCandidate& column = columns[static_cast<size_t>(c)];
                for (int i = reservedUnits; i < column.unitCount; ++i) {
                    CUnit& unit = column.units[static_cast<size_t>(i)];
                    if (unit.CheckAtt(part.c_str())) Put(ids, n, UnitIdText(unit.id));
                }
            }
        }
    }
}

bool CLattice::GetNodeNo(const char* reference, int& from, int& to) {
    from = 0;
    // last is the final index that both pathLength and matchPath cover. For example, pathLength 5
    // and a matchPath of 8 give 4.
    const int last = std::min(pathLength, static_cast<int>(matchPath.size())) - 1;
    if (reference && *reference == '$') {
        if (!GetTagNoInfo(reference + 1, from, to, matchPath, pathLength)) return false;
    } else {
        // A null reference gives 0; -1 means the last node.
        from = to = reference ? std::atoi(reference) : 0;
        if (from == -1) from = to = last;
    }
    // An out-of-range number falls back to the whole path: with last 4, "7" gives 0..4.
    if (from < 0 || from > last || to < 0 || to > last) {
        from = 0;
        to = last;
    }
    return true;
}

bool CMatchNodeEx::Decode(const char* record, int length) {
    // Node number, unit column and unit index as little-endian int32, then
    // the tag; a record too short for them or a tag too long is cut.
    auto readInt = [&](int at) {
        uint32_t value = 0;
        // Reads bytes at+3 down to at, so the byte at is the lowest: bytes 01 00 00 00 give 1.
        for (int b = 3; b >= 0; --b) value = (value << 8) | static_cast<unsigned char>(record[at + b]);
        return static_cast<int>(value);
    };
    // A short or null record still returns true, with every field set to -1 and the tag emptied.
    if (!record || length < 12) {
        node = column = index = -1;
        tag.clear();
        return true;
    }
    node = readInt(0);
    column = readInt(4);
    index = readInt(8);
    tag.assign(record + 12, std::min(length - 12, kMatchTagSize - 1));
    return true;
}

}  // namespace zel
