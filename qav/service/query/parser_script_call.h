// One call of a function of the parser script by the request translators,
// in the state the thread keeps for it (kept_parser_state.h).
#pragma once

#include <functional>
#include <string>

struct lua_State;

namespace qav {

// "utils/Parser.lua" in the folder of the running executable, whose path the
// symbolic link executableLink holds; under the working directory when that
// path cannot be read (or is too long).
std::string ExecutableParserPath(const char* executableLink = "/proc/self/exe");

// The script the translators call: ExecutableParserPath(), or the one of the
// install's data folder when only that one exists, or path when one was set
// (an empty path restores the default).
void SetTranslatorParserScript(const std::string& path);
std::string TranslatorParserScript();

// Calls the script's global function with the arguments pushArguments pushes
// (it returns how many) and takes the one string result. False, with result
// empty, when the call fails or returns no string; each failure is logged.
bool CallParserScript(const char* function, const std::function<int(lua_State*)>& pushArguments,
                      std::string& result);
// The same with the script at the path given.
bool CallParserScript(const std::string& script, const char* function,
                      const std::function<int(lua_State*)>& pushArguments, std::string& result);

}  // namespace qav
