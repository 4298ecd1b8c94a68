// The word tables a rule names, found in its text so that a name no table
// answers to can be reported: it compiles, and never matches.
#pragma once

#include <set>
#include <string>

namespace zel {

// A text the engine may take for a table's name: ASCII letters and digits,
// beginning with a letter, and no unit reference ("XB", "UEntry", ...).
bool LooksLikeTableName(const std::string& text);

// Adds the tables a unit condition names: the value of each item Tab=NAME,
// and of Word=, HeadWord=, Prefix= and Suffix= where it looks like a table's
// name (those keys compare a word with a table when their value names one).
// Items are joined by '&' or '|'; brackets and a leading '|' or '_' of the
// condition are left out.
void AddConditionTables(const std::string& condition, std::set<std::string>& names);

}  // namespace zel
