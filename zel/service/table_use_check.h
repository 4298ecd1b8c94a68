// The word tables that the networks of a started engine name and that no
// Table entry of its configuration loaded: such a condition compiles and
// never holds, so start-up says so.
#pragma once

#include <set>
#include <string>

namespace zel {

class CRuleNet;

// The tables a loaded network names: its table items and the values of its
// conditions and entry conditions that look like a table's name.
std::set<std::string> TablesNamedBy(const CRuleNet& net);

// "Warning: network NAME uses table TABLE, which no Table entry loads" for
// each such table of each network of the rule base.
void WarnOfUnloadedTables();

}  // namespace zel
