// One call of a function of the parser script (the request translators; the
// query road keeps a state per thread instead, see query2lua.h). An edited
// script takes effect at the next request and no call sees the globals an
// earlier one left: the built script's state is kept per thread between
// calls, its globals set back before each, while the script still holds the
// built text; any other script is loaded into a state of its own for each
// call.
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

// Loads the script into a state (UTF82GB, GB2UTF8 and the libraries
// LoadParserScript opens), calls its global function with the arguments
// pushArguments pushes (it returns how many) and takes the one string
// result. False, with result empty, when the call fails or returns no
// string; each failure is logged.
bool CallParserScript(const char* function, const std::function<int(lua_State*)>& pushArguments,
                      std::string& result);
// The same with the script at the path given.
bool CallParserScript(const std::string& script, const char* function,
                      const std::function<int(lua_State*)>& pushArguments, std::string& result);

// Makes this thread drop its kept translator state without closing it
// (QavAbandonParserState does).
void QavAbandonTranslatorState();

}  // namespace qav
