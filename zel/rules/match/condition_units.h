// The units of a lattice that satisfy a condition of blank-separated parts,
// those whose identifier texts CLattice::GetUnitByKV lists, with each part
// split into its items once and answered from the lattice's unit index
// wherever the index can answer it: a network's entry conditions, compiled
// when the network loads and asked of every lattice it runs on.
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
    // (a unit satisfying two parts is listed twice). A part of one item the
    // index files units under gives those within from..to, in the index's
    // order; a part joined by '&' gives the units filed under its rarest
    // indexed item (within from..to) that satisfy it; any other part gives
    // every unit that satisfies it, in column order and whatever the range.
    void Units(CLattice& lattice, int from, int to, std::vector<CUnit*>& units) const;

private:
    struct Part {
        std::string text;
        ConditionTest test;
    };
    void AddPartUnits(CLattice& lattice, int from, int to, const Part& part, std::vector<CUnit*>& units) const;

    std::vector<Part> parts_;
};

}  // namespace zel
