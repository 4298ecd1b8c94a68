// What a program from outside prints goes to the service's log (standard
// output). A run writes at most kLoggedPrintBytesPerRun bytes there
// (lua_bounds.h). A bound per run leaves the log open to many runs, so a run
// made for a client of a server (SetLuaPrintClient) also draws on budgets of
// a minute: its client address's and the service's as a whole. Whatever a
// budget leaves out is dropped, with one note in the log.
//
// The budgets are counted in memory that the process shares with every child
// it forks after the library was loaded, so that a program run in a child
// process (told its client's address) draws on them too.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

struct lua_State;

namespace qz {

// Bytes that the runs for one client address, and for all clients, may
// print to the log in a minute.
constexpr size_t kLoggedPrintBytesPerAddress = size_t{1} << 20;
constexpr size_t kLoggedPrintBytesPerService = size_t{4} << 20;

// The client address whose budgets the runs on this thread draw on (the
// thread's children forked meanwhile included); an empty one ends that: the
// runs are bounded per run only.
void SetLuaPrintClient(std::string_view address);
// The client address set on this thread (empty: none), for a server that
// hands a run to another process.
const std::string& LuaPrintClient();

// Makes every budget of a minute whole again, for a service that starts.
void RenewLuaPrintBudgets();

// Writes what of text the print budgets of the run on L still allow to out.
void WriteWithinPrintBudget(lua_State* L, FILE* out, const char* text, size_t length);

// print as the base library's, writing within the run's budgets.
int PrintWithinBudget(lua_State* L);

}  // namespace qz
