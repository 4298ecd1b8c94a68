#include "zel/rules/process/rule_entries.h"

#include <string>
#include <vector>

#include "zel/lattice/attribute_text.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/net/rule_base.h"
#include "zel/rules/net/rule_net.h"
#include "zel/rules/net/rule_sets.h"
#include "zel/rules/process/action_text.h"

namespace zel {
namespace {

CRuleInfo MakeEntry(const char* key, CRuleNet* net, const CUnit& unit, const char* params) {
    CRuleInfo entry;
    entry.unit = unit.id;
    entry.net = net;
    if (params) AssignCut(entry.params, params, kUnitTextSize);
    AssignCut(entry.key, key ? key : "", kUnitTextSize);
    return entry;
}

// An entry is kept once per unit and key.
void AddToRuleSet(CRuleInfo_Lattice& set, const char* key, CRuleNet* net, CUnit& unit, const char* params) {
    if (set.seen.emplace(unit.id, key ? key : "").second) set.entries.push_back(MakeEntry(key, net, unit, params));
}

}  // namespace

bool AddRuleEntry2Unit(const char*, const char* key, CRuleNet* net, CUnit& unit, const char* params) {
    const size_t slot = static_cast<size_t>(unit.ruleCount);
    if (slot < unit.ruleInfos.size())
        unit.ruleInfos[slot] = MakeEntry(key, net, unit, params);
    else
        unit.ruleInfos.push_back(MakeEntry(key, net, unit, params));
    ++unit.ruleCount;
    return true;
}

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
    AddRuleEntry2Unit(upper.c_str(), key, net, *unit, params);
    AddToRuleInfo(lattice, upper.c_str(), key, net, *unit, params);
    return true;
}

void AttachEntries(CLattice& lattice, CRuleNet& net, const std::string& upperName) {
    int from = 0, to = 0;
    net.GetMatch_From(&lattice, from);
    net.GetMatch_To(&lattice, lattice.columnCount - 1, to);
    std::vector<CUnit*> units;
    // The lattice's entries of the name are made when the first unit of a
    // set kind is attached, as AddToRuleInfo makes them.
    CRuleInfo_Lattice* set = nullptr;
    // The note of each entry unit is the net's part, the unit's word and the
    // entry's part; the fixed parts are joined once per entry that finds
    // units, not per unit.
    std::string netPart, entryPart, note;
    for (const CRuleNet::EntryCondition& condition : net.EntryConditions()) {
        const std::string& entry = condition.entry;
        if (condition.variable) {
            std::string substituted;
            TransferVar(lattice, net, condition.text, substituted);
            PartedCondition(substituted).Units(lattice, from, to, units);
        } else {
            condition.compiled.Units(lattice, from, to, units);
        }
        // Most entries of a net find no unit in a sentence.
        if (!units.empty()) {
            if (netPart.empty()) netPart.append("FSA:(").append(upperName).append(")Unit:(");
            entryPart.assign(")EntryNode:(").append(entry).append(1, ')');
        }
        for (CUnit* unit : units) {
            note.assign(netPart).append(unit->GetWord()).append(entryPart);
            if (lattice.keyValues) lattice.keyValues->Insert2KV("FSA", note.c_str());
            AddRuleEntry2Unit(upperName.c_str(), entry.c_str(), &net, *unit, "");
            if (unit->UnitType == 0) continue;
            if (!set) set = &lattice.ruleSets[upperName];
            AddToRuleSet(*set, entry.c_str(), &net, *unit, "");
        }
    }
}

}  // namespace zel
