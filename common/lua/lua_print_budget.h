// What a program from outside prints goes to the service's log (standard
// output). A run writes at most kLoggedPrintBytesPerRun bytes there
// (lua_bounds.h); the rest is left out, with one note in the log.
#pragma once

#include <cstddef>
#include <cstdio>

struct lua_State;

namespace qz {

// Writes what of text the print budget of the run on L still allows to out.
void WriteWithinPrintBudget(lua_State* L, FILE* out, const char* text, size_t length);

// print as the base library's, writing within the run's budget.
int PrintWithinBudget(lua_State* L);

}  // namespace qz
