// Rule-set entries: a rule network attached to a unit under an entry key,
// kept on the unit and, per rule-set name, in the lattice.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zel {

class CRuleNet;

struct CRuleInfo {
    std::pair<int, int> unit{-1, -1};  // the unit's (column, index)
    CRuleNet* net = nullptr;  // owned by the rule base
    std::string params;       // at most 51,199 bytes
    std::string key;          // at most 51,199 bytes
};

// The entries of one rule-set name in one lattice, in the order they were
// added; seen holds the unit's (column, index) and the key of each once they
// are more than a few (fewer are looked through), so an entry is added once.
class CLattice;

// Orders of two rule entries by the units they name in the lattice. Left to
// right: the smaller first column first, for equal ones the larger last
// column. Right to left: the larger last column first, for equal ones the
// smaller first column. False when a unit is missing.
bool CompL2R(CLattice& lattice, const CRuleInfo& a, const CRuleInfo& b);
bool CompR2L(CLattice& lattice, const CRuleInfo& a, const CRuleInfo& b);

struct CRuleInfo_Lattice {
    std::vector<CRuleInfo> entries;
    std::set<std::pair<std::pair<int, int>, std::string>> seen;
};

}  // namespace zel
