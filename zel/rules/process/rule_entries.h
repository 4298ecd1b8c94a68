// Attaching rule networks to units: rule-set entries on a unit and, per
// rule-set name, in the lattice, where rule processing finds them.
#pragma once

#include <string>

namespace zel {

class CLattice;
class CRuleNet;
class CUnit;

// The same entry into the lattice's entries under name, unless the unit's
// column, index and key are already there; false for a unit whose kind is
// not set.
bool AddToRuleInfo(CLattice& lattice, const char* name, const char* key, CRuleNet* net, CUnit& unit,
                   const char* params);

// Attaches the rule base's network name (any case) to the unit that the
// identifier text names under key: noted under "FSA" in the lattice's
// key-value table, counted on the unit (ruleCount) and kept in the lattice
// under the upper-case name. false without a rule base, key, unit or
// network.
bool SetRuleSet(CLattice& lattice, const char* unitRef, const char* key, const char* name, const char* params);

// Attaches the network under its upper-case name to every unit within its
// column range for this lattice that meets one of its entry conditions
// ($name replaced by the run's parameters), noting each under "FSA" in the
// lattice's key-value table and counting it on the unit.
void AttachEntries(CLattice& lattice, CRuleNet& net, const std::string& upperName);

}  // namespace zel
