// The keys a rule list writes in its patterns' unit conditions and in its
// networks' parameters, and the known key a misspelt one was likely meant
// to be. A key the engine does not know is legal (units carry whatever
// attributes tables and actions give them; an action may read any
// parameter), so only a key one slip away from a known one is suspected.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

// The known key that key, itself not known, differs from by one letter
// changed, added, dropped or swapped with its neighbour (letter case aside);
// "" when key is known or near none. Keys shorter than three letters are
// never suspected.
std::string MisspeltConditionKey(std::string_view key);
std::string MisspeltParamKey(std::string_view key);

// The keys of a pattern item's conditions ("POS=a&Tab=x" gives POS and Tab),
// each without the "!" that negates it.
std::vector<std::string> ConditionKeys(std::string_view item);

}  // namespace zel
