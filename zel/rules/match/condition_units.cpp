#include "zel/rules/match/condition_units.h"

#include <algorithm>

#include "zel/lattice/lattice.h"
#include "zel/lattice/value_text.h"

namespace zel {

namespace {

// The unit an identifier text made from id names, without the text: what
// the lattice's search lists is a text, and the text names this unit.
CUnit* UnitNamedBy(CLattice& lattice, UnitId id) {
    if (id.second < 0) id.second = 0;
    return lattice.GetUnit(id);
}

}  // namespace

PartedCondition::PartedCondition(const std::string& text) {
    std::vector<std::string> parts;
    SplitStr(text.c_str(), " ", parts);
    for (std::string& part : parts) {
        Part compiled;
        compiled.test = ConditionTest(part);
        compiled.oneIndexKey = compiled.test.IsOneIndexKey(part);
        compiled.text = std::move(part);
        parts_.push_back(std::move(compiled));
    }
}

void PartedCondition::Units(CLattice& lattice, int from, int to, std::vector<CUnit*>& units) const {
    units.clear();
    for (const Part& part : parts_) AddPartUnits(lattice, from, to, part, units);
}

void PartedCondition::AddPartUnits(CLattice& lattice, int from, int to, const Part& part,
                                   std::vector<CUnit*>& units) const {
    // A part of one "key=value" item, what entry conditions mostly are, is
    // looked up by its numbered key: most find no unit, which the index
    // tells without listing candidates.
    if (part.oneIndexKey) {
        if (part.test.FiledUnits(lattice, from, to, units)) return;
    } else {
        std::vector<CUnit*> candidates;
        const int proof = lattice.CheckUnitByKV(from, to, part.text.c_str(), candidates);
        if (proof == 1) {
            units.insert(units.end(), candidates.begin(), candidates.end());
            return;
        }
        if (proof == 2) {
            for (CUnit* unit : candidates)
                if (part.test.Holds(*unit)) units.push_back(unit);
            return;
        }
    }
    // The units the index gives are each the one its identifier names: a
    // first part's are found straight into units, without a list of their
    // own, and those outside the columns dropped.
    if (units.empty()) {
        if (part.test.IndexedUnits(lattice, units)) {
            units.erase(std::remove_if(units.begin(), units.end(),
                                       [from, to](const CUnit* unit) { return !unit->InColumns(from, to); }),
                        units.end());
            return;
        }
    } else if (std::vector<CUnit*> candidates; part.test.IndexedUnits(lattice, candidates)) {
        for (CUnit* unit : candidates) {
            CUnit* named = UnitNamedBy(lattice, unit->id);
            if (named && named->InColumns(from, to)) units.push_back(named);
        }
        return;
    }
    // Every unit is tested; the index is asked only for items it files.
    ConditionTest test = part.test;
    if (lattice.keyValues) test.SkipUnindexed(*lattice.keyValues);
    for (int c = 0; c < lattice.columnCount; ++c) {
        CCandidate& column = lattice.columns[static_cast<size_t>(c)];
        for (int i = lattice.reservedUnits; i < column.unitCount; ++i) {
            CUnit& unit = column.units[static_cast<size_t>(i)];
            if (!test.Holds(unit)) continue;
            CUnit* named = UnitNamedBy(lattice, unit.id);
            if (named && named->InColumns(from, to)) units.push_back(named);
        }
    }
}

}  // namespace zel
