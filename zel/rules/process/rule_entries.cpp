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
    CRuleInfo_Lattice& set = lattice.ruleSets[name ? name : ""];
    // Made for every entry unit of every sentence: one buffer keeps its room.
    thread_local std::string seen;
    seen.clear();
    seen.append(std::to_string(unit.id.first)).append(1, '-').append(std::to_string(unit.id.second)).append(1, '-');
    seen.append(key ? key : "");
    if (set.seen.insert(seen).second) set.entries.push_back(MakeEntry(key, net, unit, params));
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
    std::vector<std::string> ids;
    // The note of each entry unit is the net's part, the unit's word and the
    // entry's part; the fixed parts are joined once per entry that finds
    // units, not per unit.
    std::string netPart, entryPart, note;
    for (const CRuleNet::EntryCondition& condition : net.EntryConditions()) {
        const std::string& entry = condition.entry;
        int n = 0;
        if (condition.variable) {
            std::string substituted;
            TransferVar(lattice, net, condition.text, substituted);
            PartedCondition(substituted).Units(lattice, from, to, ids, n);
        } else {
            condition.compiled.Units(lattice, from, to, ids, n);
        }
        // Most entries of a net find no unit in a sentence.
        if (n > 0) {
            if (netPart.empty()) netPart.append("FSA:(").append(upperName).append(")Unit:(");
            entryPart.assign(")EntryNode:(").append(entry).append(1, ')');
        }
        for (int k = 0; k < n; ++k) {
            CUnit* unit = lattice.GetLatticeUnit(ids[static_cast<size_t>(k)].c_str());
            if (!unit) continue;
            note.assign(netPart).append(unit->GetWord()).append(entryPart);
            if (lattice.keyValues) lattice.keyValues->Insert2KV("FSA", note.c_str());
            AddRuleEntry2Unit(upperName.c_str(), entry.c_str(), &net, *unit, "");
            AddToRuleInfo(lattice, upperName.c_str(), entry.c_str(), &net, *unit, "");
        }
    }
}

}  // namespace zel
