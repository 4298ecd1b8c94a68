// The units of a lattice that satisfy a condition of blank-separated parts
// within a range of columns, with each part split into its items once and
// answered from the lattice's unit index wherever the index can answer it:
// a network's entry conditions, compiled when the network loads and asked of
// every lattice it runs on. They are the units whose identifier texts
// CLattice::GetUnitByKV lists, of those within the range (it tests a part the
// index cannot answer on every unit, whatever the range; its callers ask for
// every column).
#pragma once

#include <string>
#include <vector>

#include "zel/rules/match/unit_conditions.h"

namespace zel {

class CLattice;
class CUnit;

class PartedCondition {
public:
    PartedCondition() = default;
    explicit PartedCondition(const std::string& text);

    // The units that satisfy each part in turn, appended part after part
    // (a unit satisfying two parts is listed twice), each within columns
    // from..to (CUnit::InColumns). A part of one item the index files units
    // under gives its units in the index's order; a part joined by '&' gives
    // the units filed under its rarest indexed item that satisfy it; any
    // other part gives the units that satisfy it in column order.
    void Units(CLattice& lattice, int from, int to, std::vector<CUnit*>& units) const;

    // The test of a condition of one part that is one stored attribute's
    // item (such as "POS=n"), whose units the index alone tells; null for
    // any other condition.
    const ConditionTest* OneStoredItem() const {
        return parts_.size() == 1 && parts_.front().oneIndexKey && parts_.front().test.IsOneStoredItem()
                   ? &parts_.front().test
                   : nullptr;
    }

private:
    struct Part {
        std::string text;
        ConditionTest test;
        bool oneIndexKey = false;  // ConditionTest::IsOneIndexKey of the text
    };
    void AddPartUnits(CLattice& lattice, int from, int to, const Part& part, std::vector<CUnit*>& units) const;

    std::vector<Part> parts_;
};

}  // namespace zel
