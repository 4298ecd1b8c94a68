#include "zel/rules/process/rule_entries.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "zel/lattice/attribute_text.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/match/unit_conditions.h"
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

// The lattice's units past the reserved ones, column by column: listed once
// for all entry conditions of a run that the index cannot answer.
const std::vector<CUnit*>& ScannedUnits(CLattice& lattice, std::vector<CUnit*>& units) {
    if (!units.empty()) return units;
    const auto lastColumn = lattice.columns.begin() + std::min<ptrdiff_t>(lattice.columnCount, lattice.columns.size());
    for (auto column = lattice.columns.begin(); column < lastColumn; ++column) {
        const ptrdiff_t count = std::min<ptrdiff_t>(column->unitCount, column->units.size());
        for (ptrdiff_t i = lattice.reservedUnits; i < count; ++i) units.push_back(&column->units[static_cast<size_t>(i)]);
    }
    return units;
}

// The units between from and to that satisfy an entry condition, as
// GetUnitByKV finds them. A condition of one item that the lattice's unit
// index cannot answer (no unit recorded for it) is tested on every unit, as
// the index holds nothing for it: compiled once, its test does not take the
// text apart again for each unit. scanned holds the units listed for such
// tests (empty until the first).
void EntryUnits(CLattice& lattice, int from, int to, const std::string& condition, std::vector<std::string>& ids,
                int& n, std::vector<CUnit*>& scanned) {
    n = 0;
    if (condition.empty() || condition.size() >= kItemSize || condition.find_first_of(" &|") != std::string::npos) {
        lattice.GetUnitByKV(from, to, condition.c_str(), ids, n);
        return;
    }
    if (lattice.CheckUnitByKV(from, to, condition.c_str(), ids, n) != 0) return;
    n = 0;
    ConditionTest test(condition);
    if (lattice.keyValues) test.SkipUnindexed(*lattice.keyValues);
    for (CUnit* unit : ScannedUnits(lattice, scanned)) {
        if (!test.Holds(*unit)) continue;
        if (ids.size() == static_cast<size_t>(n)) ids.emplace_back();
        ids[static_cast<size_t>(n++)] = UnitIdText(unit->id);
    }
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
    const std::string seen =
        std::to_string(unit.id.first) + "-" + std::to_string(unit.id.second) + "-" + (key ? key : "");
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
    // Attaching adds no unit, so the units listed for one condition serve
    // the next.
    std::vector<CUnit*> scanned;
    for (const std::string& condition : net.conditions) {
        std::string entry, text, substituted;
        if (!SplitEntryInfo(&net, condition.c_str(), entry, text)) continue;
        TransferVar(lattice, net, text, substituted);
        std::vector<std::string> ids;
        int n = 0;
        EntryUnits(lattice, from, to, substituted, ids, n, scanned);
        for (int k = 0; k < n; ++k) {
            CUnit* unit = lattice.GetLatticeUnit(ids[static_cast<size_t>(k)].c_str());
            if (!unit) continue;
            const std::string note =
                "FSA:(" + upperName + ")Unit:(" + unit->GetWord() + ")EntryNode:(" + entry + ")";
            if (lattice.keyValues) lattice.keyValues->Insert2KV("FSA", note.c_str());
            AddRuleEntry2Unit(upperName.c_str(), entry.c_str(), &net, *unit, "");
            AddToRuleInfo(lattice, upperName.c_str(), entry.c_str(), &net, *unit, "");
        }
    }
}

}  // namespace zel
