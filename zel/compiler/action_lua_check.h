// The Lua of a network's actions loaded (not run) at compile time, as the
// engine will run it: behind the code of the network's libraries, its escapes
// decoded, a variable as the text of its matched unit and a run-time
// parameter as a name. An action that does not load would fail at every
// match; the compiler refuses it with the list's line instead.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zel/compiler/rule_check.h"

namespace zel {

// A library the actions run behind: its name and its code.
using ActionLibrary = std::pair<std::string, std::string>;

// "" when every action loads, else the first failure as "FILE line N:
// network NAME: action: ERROR", N being the list line Lua names (a line it
// refers to inside ERROR is given as a list line too); an error inside a
// library's code reads "FILE line N: network NAME: library LIB line K:
// ERROR", N being the line of the action's `{`.
std::string CheckActionLua(const std::string& file, const std::string& network,
                           const std::vector<ActionBlock>& actions, const std::vector<ActionLibrary>& libraries);

// The action's lines joined as the engine runs them.
std::string ActionCodeToLoad(const ActionBlock& action);

}  // namespace zel
