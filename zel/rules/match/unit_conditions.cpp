#include "zel/rules/match/unit_conditions.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zel/lattice/attribute_names.h"
#include "zel/lattice/attribute_text.h"
#include "zel/lattice/candidate.h"
#include "zel/lattice/condition_items.h"
#include "zel/lattice/index_key_ids.h"
#include "zel/lattice/kv_table.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/scripting_hooks.h"
#include "zel/rules/match/condition_tables.h"
#include "zel/rules/match/relation_units.h"
#include "zel/rules/net/rule_net.h"

namespace zel {

namespace {

// Relation keys may name units whose values name units again (a unit's own
// "UFoo" holding "UFoo"); a chain deeper than this does not hold.
constexpr int kMaxDepth = 8;

CLattice* LatticeOf(const CUnit& unit) { return unit.column ? unit.column->lattice : nullptr; }

bool StartsWithDigit(const std::string& text) {
    return !text.empty() && std::isdigit(static_cast<unsigned char>(text[0]));
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// Ends with the suffix, and the suffix starts on a character boundary of
// the GBK text.
bool EndsWithChars(const std::string& text, const std::string& suffix) {
    if (suffix.empty() || suffix.size() > text.size()) return false;
    const size_t at = text.size() - suffix.size();
    if (text.compare(at, suffix.size(), suffix) != 0) return false;
    size_t p = 0;
    while (p < at) p += static_cast<unsigned char>(text[p]) >= 0x80 && p + 1 < text.size() ? 2 : 1;
    return p == at;
}

// The unit's own table holds value under key; a stored "*" holds any value,
// and "*" asks whether the key has a value at all.
bool OwnHas(const CUnit& unit, const std::string& key, const std::string& value) {
    const CKVTable* values = unit.attributes ? unit.attributes->ValueSetOf(key) : nullptr;
    return values && ((value.size() == 1 && value[0] == '*') || values->HoldsOrAny(value));
}

// "Tab=NAME" holds for a unit whose word is an item of the word table NAME,
// the units the pattern item Tab=NAME matches.
const char* const kTableKey = "Tab";

bool Holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// An item whose key is a stored attribute and whose value names nothing
// (no unit, expression, relation key or "UThis"): the rules below come down
// to the unit's own table for it, which is all a common condition such as
// "POS=n" asks, and which this test asks without their steps.
bool StoredAttributeItem(const std::string& key, const std::string& value) {
    if (key.empty() || value.empty() || key.back() == '!' || key == "URoot" || key == "Type" || key == kTableKey)
        return false;
    if (value[0] == 'U' || value[0] == '(' || value[0] == '*' || Holds(key, ":") || Holds(value, ":")) return false;
    for (const std::string* text : {&key, &value})
        if (Holds(*text, "UThis") || Holds(*text, "UnitNo")) return false;
    Switch_Type code;
    return !LookupKeyList(key.c_str(), code);
}

// The own table holds value under one of the keys, or a key equals it.
bool OwnHasUnderOrIs(const CUnit& unit, const std::vector<std::string>& keys, const std::string& value) {
    for (const std::string& key : keys)
        if (key == value || OwnHas(unit, key, value)) return true;
    return false;
}

std::vector<std::string> Links(const std::vector<UnitId>& ids, int count) {
    std::vector<std::string> texts;
    for (int k = 0; k < count && k < static_cast<int>(ids.size()); ++k)
        texts.push_back(LinkIdText(ids[static_cast<size_t>(k)].first, ids[static_cast<size_t>(k)].second));
    return texts;
}

// A relation given as "(%d %d)": equal to one of the links when the value
// has that form, otherwise a value the unit stores under one of them.
bool LinkTest(const CUnit& unit, const std::vector<std::string>& links, const std::string& value) {
    for (const std::string& link : links)
        if (value[0] == '(' ? link == value : OwnHas(unit, link, value)) return true;
    return false;
}

bool ShareAt(CUnit& unit, CUnit& other, const char* key, int depth);

// Equal keys; compared in place, as their few bytes are, without a call
// out for them.
bool SameKey(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k] != b[k]) return false;
    return true;
}

// Whether own values are kept for the key; compared in place, as the few
// bytes of a key are, without a call out for them.
bool KeptFor(const ConditionTest::OwnValues& own, const std::string& key) {
    if (own.keySize != key.size() || key.size() > ConditionTest::OwnValues::kKeyRoom) return false;
    for (size_t k = 0; k < key.size(); ++k)
        if (own.key[k] != key[k]) return false;
    return true;
}

class Decider {
public:
    Decider(const ConditionContext& context, int depth) : context_(context), depth_(depth) {}

    bool Satisfies(CUnit& unit, const std::string& key, const std::string& value) {
        if (key.empty() || value.empty() || depth_ > kMaxDepth) return false;
        std::string k = ReplaceUThis(unit, key);
        const std::string v = ReplaceUThis(unit, value);
        const bool negate = !k.empty() && k.back() == '!';
        if (negate) k.pop_back();
        const bool holds = !k.empty() && Decide(unit, k, v);
        return negate ? !holds : holds;
    }

private:
    bool Deeper(CUnit& unit, const std::string& key, const std::string& value,
                const ConditionContext& context) const {
        return Decider(context, depth_ + 1).Satisfies(unit, key, value);
    }

    bool Decide(CUnit& u, const std::string& key, const std::string& value) {
        CLattice* lattice = LatticeOf(u);
        std::vector<std::string> units;

        // "expression:key2" as key: some unit the expression names satisfies key2=value.
        size_t colon = key.find(':');
        if (colon != std::string::npos) {
            GetSatisfyUnits(u, context_, key.substr(0, colon).c_str(), units);
            for (const std::string& id : units) {
                CUnit* x = lattice ? lattice->GetLatticeUnit(id.c_str()) : nullptr;
                if (x && Deeper(*x, key.substr(colon + 1), value, context_)) return true;
            }
            return false;
        }
        // "expression:key2" as value: compared with what key2 gives for the
        // first unit the expression names.
        colon = value.find(':');
        if (colon != std::string::npos) {
            GetSatisfyUnits(u, context_, value.substr(0, colon).c_str(), units);
            CUnit* x = units.empty() || !lattice ? nullptr : lattice->GetLatticeUnit(units[0].c_str());
            if (!x) return false;
            const std::string key2 = value.substr(colon + 1);
            std::vector<std::string> candidates;
            GetSatisfyUnits(*x, {}, key2.c_str(), candidates);
            if (candidates.empty()) {
                int n = 0;
                x->GetKVs(key2.c_str(), candidates, n);
                candidates.resize(static_cast<size_t>(n));
            }
            for (const std::string& candidate : candidates)
                if (Deeper(u, key, candidate, context_)) return true;
            return false;
        }
        // A relation key as value: one of the units it names.
        if (value[0] == 'U') {
            GetSatisfyUnits(u, context_, value.c_str(), units);
            if (!units.empty()) {
                for (const std::string& id : units)
                    if (Deeper(u, key, id, context_)) return true;
                return false;
            }
        }
        CUnit* r = lattice ? lattice->GetLatticeUnit(value.c_str()) : nullptr;
        Switch_Type code;
        if (LookupKeyList(key.c_str(), code)) return value[0] == '*' || BuiltIn(u, r, code, key, value);
        return Other(u, r, key, value);
    }

    bool BuiltIn(CUnit& u, CUnit* r, Switch_Type code, const std::string& key, const std::string& value) {
        const std::string& word = u.GetWord();
        const int number = std::atoi(value.c_str());
        switch (code) {
            case SW_Word:
                return word == value || (r && r->GetWord() == word) || (TableAsked(value) && WordInTable(word, value));
            case SW_HeadWord:
                return u.HeadWord == value || (r && r->HeadWord == word) ||
                       (TableAsked(value) && UnitInTable(u, value));
            case SW_Prefix:
                return StartsWith(word, value) || (r && StartsWith(word, r->GetWord())) ||
                       (TableAsked(value) && TableWordBegins(word, value));
            case SW_Suffix:
                return EndsWithChars(word, value) || (r && EndsWithChars(word, r->GetWord())) ||
                       (TableAsked(value) && TableWordEnds(word, value));
            case SW_ChunkID:
                return r ? r->ChunkID == u.ChunkID : StartsWithDigit(value) && number == u.ChunkID;
            case SW_ClauseID:
                return r ? r->ClauseID == u.ClauseID : StartsWithDigit(value) && number == u.ClauseID;
            case SW_GroupID:
                return r ? ShareAt(u, *r, "GroupID", depth_ + 1) : OwnHas(u, key, value);
            case SW_ChunkPos: {
                CLattice* lattice = LatticeOf(u);
                CUnit* chunk = lattice ? lattice->GetLatticeUnit(u.UChunk.c_str()) : nullptr;
                if (!chunk) return false;
                if (value == "Beg") return u.From == chunk->From;
                if (value == "End") return u.To == chunk->To;
                if (value == "In") return u.From != chunk->From && u.To != chunk->To;
                return false;
            }
            case SW_ClausePos: {
                const int pos = u.column ? u.column->posCode : -1;
                if (value == "End") return pos == kPosBeforePunc || pos == kPosSentenceLast;
                if (value == "Beg") return pos == kPosClauseFirst || pos == kPosSentenceFirst;
                return false;
            }
            case SW_From:
                return (StartsWithDigit(value) && number == u.From) || (r && r->From == u.From);
            case SW_To:
                return (StartsWithDigit(value) && number == u.To) || (r && r->To == u.To);
            case SW_Len:
                return static_cast<int>(word.size() / 2) == number;
            case SW_Unit:
                return OwnHasUnderOrIs(u, {u.Unit}, value);
            case SW_UChunk:
                return OwnHasUnderOrIs(u, {u.UChunk}, value);
            case SW_ULeftChar:
                return OwnHasUnderOrIs(u, {u.ULeftChar}, value);
            case SW_URightChar:
                return OwnHasUnderOrIs(u, {u.URightChar}, value);
            case SW_USegFrom:
                return OwnHasUnderOrIs(u, {u.USegFrom}, value);
            case SW_ULeft:
                return r && r->To == u.From - 1;
            case SW_ULefts:
                return r && r->To < u.From;
            case SW_ULeftChunk:
                return r && r->To < u.From && r->ChunkID == u.ChunkID;
            case SW_ULeftClause:
                return r && r->To < u.From && r->ClauseID == u.ClauseID;
            case SW_URight:
                return r && r->From == u.To + 1;
            case SW_URights:
                return r && r->From > u.To;
            case SW_URightChunk:
                return r && r->From > u.To && r->ChunkID == u.ChunkID;
            case SW_URightClause:
                return r && r->From > u.To && r->ClauseID == u.ClauseID;
            case SW_UEntry:
                return OwnHasUnderOrIs(u, {context_.entry ? context_.entry : ""}, value);
            case SW_UColl:
                return OwnHasUnderOrIs(u, {context_.extra ? context_.extra : ""}, value);
            case SW_UParent:
                return LinkTest(u, Links(u.links.treeParents, u.links.treeParentCount), value);
            case SW_UChild:
                return LinkTest(u, Links(u.links.treeChildren, u.links.treeChildCount), value);
            case SW_UHeadPhr:
                return u.links.head.first >= 0 &&
                       LinkTest(u, {LinkIdText(u.links.head.first, u.links.head.second)}, value);
            default:
                return OwnHas(u, key, value);
        }
    }

    bool Other(CUnit& u, CUnit* r, const std::string& key, const std::string& value) {
        if (key == "Type" && value == "HZ") return true;
        if (key == kTableKey) return TableAsked(value) && WordInTable(u.GetWord(), value);
        if (key[0] == '(' && value[0] == '(') return key == value;
        if (key == "URoot") {
            CLattice* lattice = LatticeOf(u);
            if (value[0] == '(') return lattice && lattice->keyValues && lattice->keyValues->find("URoot", value.c_str());
            if (value[0] == 'R') {
                std::vector<std::string> roots;
                GetSatisfyUnits(u, context_, "URoot", roots);
                for (const std::string& root : roots)
                    if (OwnHas(u, root, value)) return true;
                return false;
            }
        }
        if (value[0] == '(') {
            if (!r) return false;
            std::vector<std::string> values;
            int n = 0;
            r->GetKVs(key.c_str(), values, n);
            for (int k = 0; k < n; ++k)
                if (OwnHas(u, key, values[static_cast<size_t>(k)])) return true;
            return false;
        }
        return OwnHas(u, key, value);
    }

    // Table tests are asked only for a value that can name a table.
    static bool TableAsked(const std::string& value) { return NamesTable(value); }

    const ConditionContext& context_;
    int depth_;
};

bool ShareAt(CUnit& unit, CUnit& other, const char* key, int depth) {
    CLattice* lattice = LatticeOf(unit);
    if (!lattice || depth > kMaxDepth) return false;
    CUnit* mine = lattice->GetLatticeUnit(unit.UChunk.c_str());
    CUnit* theirs = lattice->GetLatticeUnit(other.UChunk.c_str());
    if (!mine || !theirs) return false;
    std::vector<std::string> values;
    int n = 0;
    mine->GetKVs(key, values, n);
    const ConditionContext none;
    for (int k = 0; k < n; ++k)
        if (Decider(none, depth).Satisfies(*theirs, key, values[static_cast<size_t>(k)])) return true;
    return false;
}

bool OutsideAnyMatch(CUnit& unit, const char* key, const char* value) { return IsSatisfy(unit, key, value); }

// The lattice's own condition test runs on these rules once the rule
// library is loaded.
const bool g_installed = (SetUnitTestHook(&OutsideAnyMatch), true);

}  // namespace

bool IsSatisfy(CUnit& unit, const char* key, const char* value, const ConditionContext& context) {
    if (!key || !value) return false;
    const std::string k = key, v = value;
    if (StoredAttributeItem(k, v)) return OwnHas(unit, k, v);
    return Decider(context, 0).Satisfies(unit, k, v);
}

bool CheckAttItem(CUnit& unit, const char* item, const ConditionContext& context) {
    std::string key, value;
    SplitConditionItem(item, key, value);
    CLattice* lattice = LatticeOf(unit);
    if (lattice && lattice->IndexFiles(unit, key, value)) return true;
    return IsSatisfy(unit, key.c_str(), value.c_str(), context);
}

bool CheckAtt(CUnit& unit, const char* condition, const ConditionContext& context) {
    return CheckConditionItems(condition, [&](const char* item) { return CheckAttItem(unit, item, context); });
}

// Split as CheckConditionItems splits: a text without '&' and '|' is one
// item (even an empty one); otherwise the non-empty pieces between the
// separators, '&' taking precedence.
ConditionTest::ConditionTest(const std::string& condition) {
    const std::string text = condition.substr(0, kConditionSize - 1);
    all_ = text.find('&') != std::string::npos;
    one_ = !all_ && text.find('|') == std::string::npos;
    const char separator = all_ ? '&' : '|';
    for (size_t start = 0; start <= text.size();) {
        size_t end = one_ ? std::string::npos : text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty() && !one_) continue;
        Item item;
        SplitConditionItem(piece.c_str(), item.key, item.value);
        item.indexKey = item.key + "=" + item.value;
        item.indexHash = KVHash(item.indexKey);
        item.indexKeyId = IndexKeyId(item.indexKey);
        item.anyKey = item.key + "=*";
        item.anyHash = KVHash(item.anyKey);
        item.anyKeyId = IndexKeyId(item.anyKey);
        item.stored = StoredAttributeItem(item.key, item.value);
        items_.push_back(std::move(item));
    }
    storedAlternatives_ = !all_ && !one_ &&
                          std::all_of(items_.begin(), items_.end(), [](const Item& item) { return item.stored; });
}

void ConditionTest::SkipUnindexed(const CKVTable& unitIndex) {
    for (Item& item : items_) item.indexed = unitIndex.ValueSetOf(item.indexKey) != nullptr;
}

bool ConditionTest::IndexAnswers(const CLattice& lattice) const {
    if (all_ || items_.empty() || !lattice.keyValues) return false;
    // Alternatives mostly share their key: each key is asked about once.
    const std::string* checkedKey = nullptr;
    for (const Item& item : items_) {
        if (!item.stored) return false;
        if (checkedKey && SameKey(*checkedKey, item.key)) continue;
        if (!lattice.IndexNamesHoldersOf(item.key)) return false;
        checkedKey = &item.key;
    }
    return true;
}

bool ConditionTest::NoneIndexed(CLattice& lattice) const { return NoneIndexedAfter(lattice, 0); }

bool ConditionTest::NoneIndexedAfter(CLattice& lattice, size_t known) const {
    if (!IndexAnswers(lattice)) return false;
    auto fills = [](const CKVTable* set) { return set && set->size() > 0; };
    for (size_t k = 0; k < items_.size(); ++k) {
        const Item& item = items_[k];
        if (k >= known && fills(lattice.IndexSetOf(item.indexKeyId, item.indexKey, item.indexHash))) return false;
        if (fills(lattice.IndexSetOf(item.anyKeyId, item.anyKey, item.anyHash))) return false;
    }
    return true;
}

bool ConditionTest::NoSetIndexed(const CLattice& lattice) const {
    if (!IndexAnswers(lattice)) return false;
    for (const Item& item : items_) {
        if (lattice.IndexSetOf(item.indexKeyId, item.indexKey, item.indexHash) ||
            lattice.IndexSetOf(item.anyKeyId, item.anyKey, item.anyHash))
            return false;
    }
    return true;
}

bool ConditionTest::IndexedUnits(CLattice& lattice, std::vector<CUnit*>& units) const {
    if (!IndexAnswers(lattice)) return false;
    // A unit of a stored attribute's item holds it when the index files it
    // under key=value, or when its own table holds the value or "*"; every
    // value of its own table the index files under key=value and its
    // identifier text, which names it while the lattice keeps no attribute
    // of that key beside the index.
    // Found straight into units when they start empty (what callers pass):
    // emptied again when the index cannot answer.
    std::vector<CUnit*> kept;
    std::vector<CUnit*>& found = units.empty() ? units : kept;
    for (const Item& item : items_) {
        for (const bool any : {false, true}) {
            const CKVTable* set = any ? lattice.IndexSetOf(item.anyKeyId, item.anyKey, item.anyHash)
                                      : lattice.IndexSetOf(item.indexKeyId, item.indexKey, item.indexHash);
            const int count = set ? set->size() : 0;
            for (int k = 0; k < count; ++k) {
                const std::string& text = set->IntKeyAt(k);
                CUnit* unit = lattice.GetLatticeUnit(text.c_str());
                if (!unit) continue;  // no unit of the lattice: none a test of every unit meets
                // A unit that is not where its identifier says, or an entry
                // that is not the unit's own identifier text: the index and
                // the units disagree, and every unit must be tested.
                const auto [c, i] = unit->id;
                if (c < 0 || c >= lattice.columnCount || i < 0 || unit->Unit != text) {
                    found.clear();
                    return false;
                }
                const CCandidate& column = lattice.columns[static_cast<size_t>(c)];
                if (i >= column.unitCount || &column.units[static_cast<size_t>(i)] != unit) {
                    found.clear();
                    return false;
                }
                if (i < lattice.reservedUnits) continue;
                if (!any || OwnHas(*unit, item.key, item.value)) found.push_back(unit);
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const CUnit* a, const CUnit* b) { return a->id < b->id; });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    if (&found != &units) units = std::move(found);
    return true;
}

bool ConditionTest::NoSetUnderFirst(const CLattice& lattice) const {
    const Item& item = items_.front();
    return !lattice.IndexSetOf(item.indexKeyId, item.indexKey, item.indexHash);
}

bool ConditionTest::NoSetUnderAnyOfKey(const CLattice& lattice) const {
    const Item& item = items_.front();
    return IndexAnswers(lattice) && !lattice.IndexSetOf(item.anyKeyId, item.anyKey, item.anyHash);
}

bool ConditionTest::NoneFiledUnderFirst(const CLattice& lattice) const {
    const Item& item = items_.front();
    const CKVTable* set = lattice.IndexSetOf(item.indexKeyId, item.indexKey, item.indexHash);
    return !set || set->size() == 0;
}

bool ConditionTest::FiledUnits(CLattice& lattice, int from, int to, std::vector<CUnit*>& units) const {
    const Item& item = items_.front();
    const CKVTable* set = lattice.IndexSetOf(item.indexKeyId, item.indexKey, item.indexHash);
    if (!set || set->size() == 0) return NoneIndexedAfter(lattice, 1);
    for (int i = 0; i < set->size(); ++i) {
        CUnit* unit = lattice.GetLatticeUnit(set->IntKeyAt(i).c_str());
        if (unit && unit->InColumns(from, to)) units.push_back(unit);
    }
    return true;
}

// As CheckAttItem: the unit index, then the item's own rules. A stored
// attribute asks the unit's small table first, which spares the look-up in
// the lattice-wide index for every unit that holds it.
bool ConditionTest::ItemHolds(CUnit& unit, const Item& item, const ConditionContext& context) const {
    if (item.stored && OwnHas(unit, item.key, item.value)) return true;
    if (IndexHolds(unit, item)) return true;
    return !item.stored && IsSatisfy(unit, item.key.c_str(), item.value.c_str(), context);
}

bool ConditionTest::IndexHolds(const CUnit& unit, const Item& item) {
    const CLattice* lattice = LatticeOf(unit);
    return item.indexed && lattice && lattice->IndexFiles(unit, item.indexKeyId, item.indexKey, item.indexHash);
}

// Alternatives that are all stored attributes: their tests have no effect
// and ask the unit's own table and the unit index alone, so the own table is
// asked for every item first, each key looked up once (a list's items mostly
// share it), and the lattice-wide index only when none holds there.
bool ConditionTest::StoredItemsHold(CUnit& unit) const {
    if (unit.attributes) {
        const std::string* key = nullptr;
        const CKVTable* values = nullptr;
        for (const Item& item : items_) {
            if (!key || *key != item.key) {
                key = &item.key;
                values = unit.attributes->ValueSetOf(*key);
            }
            if (values && (item.value == "*" || values->HoldsOrAny(item.value))) return true;
        }
    }
    CLattice* lattice = LatticeOf(unit);
    if (!lattice || !lattice->keyValues || unit.Unit.empty()) return false;
    for (const Item& item : items_)
        if (item.indexed && lattice->IndexFiles(unit, item.indexKeyId, item.indexKey, item.indexHash)) return true;
    return false;
}

bool ConditionTest::Holds(CUnit& unit, const ConditionContext& context) const {
    if (one_) return ItemHolds(unit, items_.front(), context);
    if (storedAlternatives_) return StoredItemsHold(unit);
    for (const Item& item : items_) {
        const bool held = ItemHolds(unit, item, context);
        if (all_ && !held) return false;
        if (!all_ && held) return true;
    }
    return all_;
}

bool ConditionTest::Holds(CUnit& unit, const ConditionContext& context, OwnValues& own) const {
    if (!one_ || !items_.front().stored) return Holds(unit, context);
    // As ItemHolds on a stored item (whose value is never "*"), its own
    // values kept.
    const Item& item = items_.front();
    if (own.unit != &unit || !KeptFor(own, item.key)) {
        own.unit = &unit;
        // A key too long to keep is kept as none (size 0 matches no key).
        const bool kept = item.key.size() <= OwnValues::kKeyRoom;
        own.keySize = kept ? static_cast<uint8_t>(item.key.size()) : 0;
        if (kept) item.key.copy(own.key, item.key.size());
        own.values = unit.attributes ? unit.attributes->ValueSetOf(item.key) : nullptr;
    }
    if (own.values && own.values->HoldsOrAny(item.value)) return true;
    return IndexHolds(unit, item);
}

bool IsShare(CUnit& unit, CUnit& other, const char* key) { return key && ShareAt(unit, other, key, 0); }

bool IsInLimit(CUnit& unit, CUnit* other, const char* limit) {
    if (!limit || !*limit || *limit == '*') return true;
    ConditionContext context;
    context.extra = other ? other->Unit.c_str() : nullptr;
    return CheckAtt(unit, limit, context);
}

bool IsLimit(CUnit& unit, CUnit* other, const CKVTable* table, const char* text) {
    std::vector<std::string> limits;
    std::vector<std::string> values;
    int n = 0;
    if (table) {
        table->GetKVs("Limit", values, n);
        limits.assign(values.begin(), values.begin() + n);
    }
    if (text && std::strstr(text, "Limit")) {
        CKVTable parsed;
        parsed.Insert2KV(text);
        parsed.GetKVs("Limit", values, n);
        limits.insert(limits.end(), values.begin(), values.begin() + n);
    }
    for (const std::string& limit : limits)
        if (IsInLimit(unit, other, limit.c_str())) return true;
    return limits.empty();
}

CUnit* GetParamUnit(CUnit& unit, const CRuleNet& network, const char* name) {
    CLattice* lattice = LatticeOf(unit);
    std::string value;
    if (!lattice || !name || !network.GetParam(lattice, name, value)) return nullptr;
    return lattice->GetLatticeUnit(value.c_str());
}

}  // namespace zel
