// Running Lua code in a lattice's state: the code of one rule action (with
// its failures reported to the lattice and its network's dump file), and a
// function of a Lua file for a host.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct lua_State;

namespace zel {

// Compiled action chunks are kept per state, keyed by their text or by a
// key that names the text; the cache is emptied when it reaches this many
// entries.
constexpr int kMaxCachedChunks = 4096;

// The error of an action's code as it is reported: its position given in the
// piece of code (a library's, the action's own) where it lies.
using ActionErrorLocator = std::function<std::string(const std::string& error)>;

// Runs one action's code; false only for a null state. A failure to load or
// run is reported when the state has a lattice and a rule network: the
// network's name, ':', the error (which names the action's line as
// "action:N:", or as locate gives it) and "<br/>" are appended to the lattice's message buffer (as
// far as they fit); "Error: network NAME: " and the error go to the lattice's
// "Log" (ZEL_GetLog) and the library's message log. With a dump folder set,
// the code is written there to "<name>_log.lua" and "Check code
// file:FOLDER/<name>_log.lua" is printed. The state's stack is left as it was
// found. Once the state's run has passed its time bound (lua_bounds.h), or
// inside an abandoned nest of networks run from actions (nested_runs.h), no
// code runs.
bool RunLua_Code(lua_State* L, const char* code, const ActionErrorLocator& locate = nullptr);
// The same for a text that key names: its compiled chunk is found by the key
// without reading the text. A key must name one text for the process's life
// (NewActionCodeKey); 0 finds the chunk by the text.
bool RunLua_Code(lua_State* L, const char* code, uint64_t key, const ActionErrorLocator& locate);
// A key for RunLua_Code that no text has had before.
uint64_t NewActionCodeKey();

// The folder of the dump files of failing actions (the log folder of the
// configuration); none, the default, writes no dump.
void SetActionDumpFolder(const std::string& folder);

// Writes text to the file "<name>.lua", replacing it; nothing when it cannot
// be opened.
void WriteLog(const char* name, const char* text);

}  // namespace zel
