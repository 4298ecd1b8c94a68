#include "zel/rules/process/rule_entries.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "zel/lattice/attribute_text.h"
#include "zel/lattice/index_key_ids.h"
#include "zel/lattice/kv_table.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/net/rule_base.h"
#include "zel/rules/net/rule_net.h"
#include "zel/rules/net/rule_sets.h"
#include "zel/rules/process/action_text.h"
#include "zel/rules/process/lent_vector.h"

namespace zel {
namespace {

CRuleInfo MakeEntry(const char* key, CRuleNet* net, const CUnit& unit, const char* params) {
    CRuleInfo entry;
    entry.unit = unit.id;
    entry.net = net;
    if (params && *params) AssignCut(entry.params, params, kUnitTextSize);
    AssignCut(entry.key, key ? key : "", kUnitTextSize);
    return entry;
}

// Entries of a name are told apart by a look through them while they are
// few, what a sentence mostly attaches, and by the set of those seen once
// they are more: a set's insertion cost more than the look. Only whole keys
// are looked for (an entry keeps its key cut to kUnitTextSize).
constexpr size_t kEntriesLookedThrough = 16;

bool IsNewEntry(CRuleInfo_Lattice& set, const CUnit& unit, std::string_view key) {
    if (set.seen.empty() && set.entries.size() < kEntriesLookedThrough && key.size() < kUnitTextSize) {
        for (const CRuleInfo& entry : set.entries)
            if (entry.unit == unit.id && entry.key == key) return false;
        return true;
    }
    if (set.seen.empty())
        for (const CRuleInfo& entry : set.entries) set.seen.emplace(entry.unit, entry.key);
    return set.seen.emplace(unit.id, key).second;
}

// An entry is kept once per unit and key.
void AddToRuleSet(CRuleInfo_Lattice& set, const char* key, CRuleNet* net, CUnit& unit, const char* params) {
    if (IsNewEntry(set, unit, key ? key : "")) set.entries.push_back(MakeEntry(key, net, unit, params));
}

// The bytes that end a plain item (IsPlainItem) or a C text.
constexpr std::array<bool, 256> NoteBreaks() {
    std::array<bool, 256> breaks{};
    for (const unsigned char c : {' ', '\t', ';', '[', ']', '"', '\0'}) breaks[c] = true;
    return breaks;
}

// Whether a part of an entry's note (the network's part, the unit's word,
// the entry's part, which ends in ASCII) leaves the note one plain item
// (IsPlainItem) that a C text holds whole. Asked of every word noted: a
// byte is looked up, not compared with each of the breaks.
bool PlainInNote(const std::string& part) {
    static constexpr std::array<bool, 256> kBreaks = NoteBreaks();
    for (const char c : part)
        if (kBreaks[static_cast<unsigned char>(c)]) return false;
    return true;
}

// Notes an attached entry under "FSA" in the lattice's key-value table as
// Insert2KV("FSA", note) does. A note that is one plain item, what nearly
// all are, goes straight into the key's set, found once per sentence.
void NoteEntry(CLattice& lattice, const std::string& note, bool plain) {
    if (!lattice.keyValues) return;
    static const int notesKey = IndexKeyId("FSA");
    static const uint32_t notesHash = KVHash("FSA");
    if (plain)
        lattice.IndexSet(notesKey, "FSA", notesHash).insert(note.c_str());
    else
        lattice.keyValues->Insert2KV("FSA", note.c_str());
}

// Whether a condition of one stored attribute's item, not variable, finds
// no unit: the index files none under its key=value, and it answers for the
// key and files none under key=*. A network's entries mostly name one value
// each of the same key (a tag), and most find no unit in a sentence: what the
// index tells of the key is asked once for them all, as nothing an entry
// notes changes it.
class KeyOfNoUnits {
public:
    bool FindsNone(CLattice& lattice, const CRuleNet::EntryCondition& condition) {
        const ConditionTest* test = condition.variable ? nullptr : condition.compiled.OneStoredItem();
        if (!test || !test->NoneFiledUnderFirst(lattice)) return false;
        if (!key_ || *key_ != test->FirstKey()) {
            key_ = &test->FirstKey();
            noneUnderKey_ = test->NoneFiledUnderAnyOfKey(lattice);
        }
        return noneUnderKey_;
    }

private:
    const std::string* key_ = nullptr;
    bool noneUnderKey_ = false;
};

}  // namespace

bool AddToRuleInfo(CLattice& lattice, const char* name, const char* key, CRuleNet* net, CUnit& unit,
                   const char* params) {
    if (unit.UnitType == 0) return false;
    AddToRuleSet(lattice.ruleSets[name ? name : ""], key, net, unit, params);
    return true;
}

bool SetRuleSet(CLattice& lattice, const char* unitRef, const char* key, const char* name, const char* params) {
    if (!g_pRuleBase || !unitRef || !name || !key || !*key) return false;
    CUnit* unit = lattice.GetLatticeUnit(unitRef);
    if (!unit) return false;
    std::string upper = name;
    ToUpper(upper);
    CRuleNet* net = g_pRuleBase->LookupRuleNet(upper.c_str());
    if (!net) return false;
    const std::string note = "FSA:" + upper + " Unit:" + unit->GetWord() + " EntryNode:" + (key ? key : "");
    if (lattice.keyValues) lattice.keyValues->Insert2KV("FSA", note.c_str());
    ++unit->ruleCount;
    AddToRuleInfo(lattice, upper.c_str(), key, net, *unit, params);
    return true;
}

void AttachEntries(CLattice& lattice, CRuleNet& net, const std::string& upperName) {
    const CRuleNet::RunLimits limits = net.GetRunLimits(&lattice, lattice.columnCount - 1);
    const int from = limits.from, to = limits.to;
    LentVector<CUnit*> lent;
    std::vector<CUnit*>& units = lent.items;
    // The lattice's entries of the name are made when the first unit of a
    // set kind is attached, as AddToRuleInfo makes them.
    CRuleInfo_Lattice* set = nullptr;
    // The note of each entry unit is the net's part, the unit's word and the
    // entry's part; the fixed parts are joined once per entry that finds
    // units, not per unit.
    std::string netPart, entryPart, note;
    bool netPlain = false, partsPlain = false;
    KeyOfNoUnits keyOfNoUnits;
    for (const CRuleNet::EntryCondition& condition : net.EntryConditions()) {
        const std::string& entry = condition.entry;
        if (keyOfNoUnits.FindsNone(lattice, condition)) continue;
        if (condition.variable) {
            std::string substituted;
            TransferVar(lattice, net, condition.text, substituted);
            PartedCondition(substituted).Units(lattice, from, to, units);
        } else {
            condition.compiled.Units(lattice, from, to, units);
        }
        // Most entries of a net find no unit in a sentence.
        if (!units.empty()) {
            if (netPart.empty()) {
                netPart.append("FSA:(").append(upperName).append(")Unit:(");
                netPlain = PlainInNote(netPart);
                note = netPart;
            }
            entryPart.assign(")EntryNode:(").append(entry).append(1, ')');
            partsPlain = netPlain && PlainInNote(entryPart);
        }
        for (CUnit* unit : units) {
            const std::string& word = unit->GetWord();
            // The note starts with the net's part, kept from the last one.
            note.resize(netPart.size());
            note.append(word).append(entryPart);
            NoteEntry(lattice, note, partsPlain && note.size() < kItemSize && PlainInNote(word));
            ++unit->ruleCount;
            if (unit->UnitType == 0) continue;
            if (!set) set = &lattice.ruleSets[upperName];
            AddToRuleSet(*set, entry.c_str(), &net, *unit, "");
        }
    }
}

}  // namespace zel
