#include "zel/rules/match/condition_units.h"

#include "zel/lattice/lattice.h"
#include "zel/lattice/value_text.h"

namespace zel {

namespace {

void Put(std::vector<std::string>& ids, int& n, std::string id) {
    if (ids.size() == static_cast<size_t>(n)) ids.emplace_back();
    ids[static_cast<size_t>(n++)] = std::move(id);
}

}  // namespace

PartedCondition::PartedCondition(const std::string& text) {
    std::vector<std::string> parts;
    SplitStr(text.c_str(), " ", parts);
    for (std::string& part : parts) {
        Part compiled;
        compiled.test = ConditionTest(part);
        compiled.text = std::move(part);
        parts_.push_back(std::move(compiled));
    }
}

void PartedCondition::Units(CLattice& lattice, int from, int to, std::vector<std::string>& ids, int& n) const {
    n = 0;
    for (const Part& part : parts_) AddPartUnits(lattice, from, to, part, ids, n);
}

void PartedCondition::AddPartUnits(CLattice& lattice, int from, int to, const Part& part,
                                   std::vector<std::string>& ids, int& n) const {
    std::vector<std::string> candidates;
    int found = 0;
    const int proof = lattice.CheckUnitByKV(from, to, part.text.c_str(), candidates, found);
    if (proof == 1) {
        for (int k = 0; k < found; ++k) Put(ids, n, std::move(candidates[static_cast<size_t>(k)]));
        return;
    }
    if (proof == 2) {
        for (int k = 0; k < found; ++k) {
            CUnit* unit = lattice.GetLatticeUnit(candidates[static_cast<size_t>(k)].c_str());
            if (unit && part.test.Holds(*unit)) Put(ids, n, std::move(candidates[static_cast<size_t>(k)]));
        }
        return;
    }
    std::vector<CUnit*> units;
    if (part.test.IndexedUnits(lattice, units)) {
        for (CUnit* unit : units) Put(ids, n, UnitIdText(unit->id));
        return;
    }
    // Every unit is tested; the index is asked only for items it files.
    ConditionTest test = part.test;
    if (lattice.keyValues) test.SkipUnindexed(*lattice.keyValues);
    for (int c = 0; c < lattice.columnCount; ++c) {
        CCandidate& column = lattice.columns[static_cast<size_t>(c)];
        for (int i = lattice.reservedUnits; i < column.unitCount; ++i) {
            CUnit& unit = column.units[static_cast<size_t>(i)];
            if (test.Holds(unit)) Put(ids, n, UnitIdText(unit.id));
        }
    }
}

}  // namespace zel
