// Unit conditions: whether a lattice unit satisfies a condition text, item
// by item, against the built-in keys (the unit's fields, its place in the
// lattice, its relations to other units), word tables and the unit's own
// key-values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zel {

class CKVTable;
class CLattice;
class CRuleNet;
class CUnit;

// What a condition may ask of the rule match in progress: the unit of the
// state reached from the current state's index by steps parent links in
// the backward (or forward) match graph; null when there is none.
class MatchStateView {
public:
    virtual ~MatchStateView() = default;
    virtual CUnit* UnitAfterSteps(bool backward, int steps) const = 0;
};

// Where a condition is asked: the match state (or none), the entry unit's
// identifier text ("UEntry") and an extra identifier text given by the
// caller ("UColl"); null texts count as empty.
struct ConditionContext {
    const MatchStateView* state = nullptr;
    const char* entry = nullptr;
    const char* extra = nullptr;
};

// Items joined by '&' (all hold) or '|' (one holds), or a single item.
bool CheckAtt(CUnit& unit, const char* condition, const ConditionContext& context = {});
// True when the lattice's unit index records key=value for the unit,
// otherwise IsSatisfy.
bool CheckAttItem(CUnit& unit, const char* item, const ConditionContext& context = {});
// Whether the unit satisfies key=value. A key ending in '!' negates; an
// empty key or value never holds.
bool IsSatisfy(CUnit& unit, const char* key, const char* value, const ConditionContext& context = {});

// A condition text split into its items once, for a condition that is
// tested on many units (an attribute node of a network, an entry
// condition): Holds answers as CheckAtt on the text does, without taking
// the text apart again for every unit.
class ConditionTest {
public:
    ConditionTest() = default;
    explicit ConditionTest(const std::string& condition);
    bool Holds(CUnit& unit, const ConditionContext& context = {}) const;
    // A unit's own values under one key, kept by a caller that asks many
    // tests about the same few units: the tests of a search step mostly ask
    // them about one key, and no test changes a unit's table.
    struct OwnValues {
        const CUnit* unit = nullptr;
        // The key in place: a step's tests set it for unit after unit.
        // Longer keys are not kept (their values are looked up each time).
        static constexpr size_t kKeyRoom = 23;
        char key[kKeyRoom] = {};
        uint8_t keySize = 0;
        const CKVTable* values = nullptr;
    };
    // Holds, with a stored item's own values taken from own when it holds
    // them for this unit and key, and kept there otherwise. The caller
    // forgets own (unit = null) once a unit's table may have changed.
    bool Holds(CUnit& unit, const ConditionContext& context, OwnValues& own) const;
    // For tests of many units of one lattice: the items the lattice's unit
    // index has no entry for are not looked up there for each unit (an
    // absent entry holds no unit).
    void SkipUnindexed(const CKVTable& unitIndex);
    // For a condition of one item or of items joined by '|', each a stored
    // attribute (such as "POS=n"): the units of the lattice's search area
    // (every column, its reserved units skipped) that satisfy it, in column
    // order and each once, as testing every unit would list them. They are
    // read from the unit index: the units filed under some item's
    // key=value, and those filed under its key=* whose own table holds the
    // item. False, with units untouched, when the index cannot answer so:
    // another kind of condition or item, or a lattice whose index may miss
    // attributes of its units.
    bool IndexedUnits(CLattice& lattice, std::vector<CUnit*>& units) const;
    // IndexedUnits would find no unit: the index files none under any
    // item's key=value or key=*. Most entries of a network name a value that
    // no unit of the sentence holds.
    bool NoneIndexed(CLattice& lattice) const;
    // The index answers as for IndexedUnits and has no set at all under any
    // item's key=value or key=*: no unit of the lattice satisfies the test,
    // and none can until the index takes a new key or a key beside it.
    bool NoSetIndexed(const CLattice& lattice) const;
    // For a test whose whole text is one item written "key=value": the units
    // the lattice's unit index files under that text, those within columns
    // from..to appended in the index's order, as CLattice::CheckUnitByKV
    // lists them for the text; none when the index files none under it and
    // NoneIndexed holds. False, with units untouched, when the index files
    // none under it and may yet miss some unit that satisfies the test.
    bool FiledUnits(CLattice& lattice, int from, int to, std::vector<CUnit*>& units) const;
    // The whole text is one item, written "key=value".
    bool IsOneIndexKey(const std::string& text) const { return one_ && items_.front().indexKey == text; }
    // The whole text is one stored attribute's item (such as "POS=n").
    bool IsOneStoredItem() const { return one_ && items_.front().stored; }
    // For a test of one item: its key.
    const std::string& FirstKey() const { return items_.front().key; }
    // For a test of one item: the lattice's unit index files no unit under
    // its key=value.
    bool NoneFiledUnderFirst(const CLattice& lattice) const;
    // For a test of one item: the index answers as for IndexedUnits and files
    // no unit under the item's key=*, which holds alike for every item of
    // the key while the index keeps the key's sets and the keys beside it.
    bool NoneFiledUnderAnyOfKey(CLattice& lattice) const { return NoneIndexedAfter(lattice, 1); }
    // NoSetIndexed in two halves for a test of one item: the index has no set
    // under its key=value, and (alike for every item of the key) it answers
    // as for IndexedUnits and has no set under key=*.
    bool NoSetUnderFirst(const CLattice& lattice) const;
    bool NoSetUnderAnyOfKey(const CLattice& lattice) const;

private:
    struct Item {
        std::string key;
        std::string value;
        std::string indexKey;  // "key=value", as the lattice's unit index files it
        uint32_t indexHash = 0;  // KVHash of indexKey
        int indexKeyId = 0;      // IndexKeyId of indexKey
        std::string anyKey;    // "key=*", under which the index files every unit holding a "*"
        uint32_t anyHash = 0;  // KVHash of anyKey
        int anyKeyId = 0;      // IndexKeyId of anyKey
        bool stored = false;   // decided on the unit's own table alone
        bool indexed = true;   // the unit index may hold "key=value"
    };
    bool ItemHolds(CUnit& unit, const Item& item, const ConditionContext& context) const;
    // The lattice's unit index files the unit under the item.
    static bool IndexHolds(const CUnit& unit, const Item& item);
    bool StoredItemsHold(CUnit& unit) const;
    // IndexedUnits may answer from the lattice's unit index.
    bool IndexAnswers(const CLattice& lattice) const;
    // NoneIndexed, the index known to file no unit under the key=value of
    // the first known items.
    bool NoneIndexedAfter(CLattice& lattice, size_t known) const;

    std::vector<Item> items_;
    bool all_ = false;  // items joined by '&' rather than '|'
    bool one_ = false;  // the whole text is one item
    bool storedAlternatives_ = false;  // items joined by '|', each a stored attribute
};

// Both units have chunk units, and the second one's chunk satisfies some
// value of the key in the first one's chunk.
bool IsShare(CUnit& unit, CUnit& other, const char* key);

// The value of a "Limit" holds for the unit: an empty limit or one
// starting with '*' always; otherwise the condition, with the other unit's
// identifier text as the extra text.
bool IsInLimit(CUnit& unit, CUnit* other, const char* limit);
// Some "Limit" value of the table, then of the text read as attribute text
// (when it holds "Limit"), holds for the unit; true also when there are no
// "Limit" values at all.
bool IsLimit(CUnit& unit, CUnit* other, const CKVTable* table, const char* text);

// The unit whose identifier text the network's parameter name holds for
// the unit's lattice; null when there is no such parameter or unit.
CUnit* GetParamUnit(CUnit& unit, const CRuleNet& network, const char* name);

}  // namespace zel
