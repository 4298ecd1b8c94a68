// Calls of the parser script's global functions in Lua states that each
// thread keeps: making a state, opening its libraries and loading and running
// the script cost a request more than its translation. A thread keeps one
// state for the full-text translators' part of the script and one for the
// whole script (parser_chunk.h), each for the script path it was last called
// with.
//
// No call sees what an earlier one left in the globals: they are set back
// before each call to what the script's load left. An edited script takes
// effect at the next call: the file's identity (size, times, device and
// inode) must be the one it had when it was loaded, or else the built
// script, whose text the library holds, is read and compared again. A state
// whose script failed to load, whose call failed, or that holds more than
// 64 MB after a call is closed, so the next call starts afresh.
//
// A full-text translator runs the built chunk without its debug information
// (parser_chunk.h); a call of it that fails is made again in a state loaded
// with it, so that the error tells its line as ever.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "qav/index/format/file_identity.h"

struct lua_State;

namespace qav {

// Calls the global function of the script at the path given in this thread's
// state for them, with the arguments pushArguments pushes (it returns how
// many), stopped at deadline when one is given. When the call returns,
// takeResult reads its one result from the top of the stack. False, with
// error telling why, when no state can be made or the call raised; a failure
// is logged.
bool CallParserFunction(const std::string& script, const char* function,
                        const std::function<int(lua_State*)>& pushArguments,
                        const std::function<void(lua_State*)>& takeResult, std::string& error,
                        std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

// A number that stays the same while this thread's state of the whole
// script serves the script at path unchanged and was loaded from the
// library's own script, whose functions answer from their arguments alone;
// another one once the state is made anew, and 0 when there is no such state.
// seen, when given, is the identity the file at script had a moment ago
// (StillScriptVersion).
uint64_t KeptBuiltParserStamp(const std::string& script, const FileIdentity* seen = nullptr);

// Makes this thread drop its kept parser states without closing them, so
// that its next calls build fresh ones. For a thread that left a Lua call
// abruptly (a crash signal): such a state must not be used or closed again.
// It is kept, unused, until the process ends.
void QavAbandonParserState();

}  // namespace qav
