/*
 * Picks the parser script's path and calls its functions for a string answer. A path set under
 * g_scriptMutex wins; otherwise the script beside the running program is used, or the install's
 * data-folder copy when only that one exists. Each call goes through CallParserFunction, and the
 * callback reads the single result.
 */
#include "qav/service/query/parser_script_call.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include <lua.hpp>

#include "qav/index/base/qav_log.h"
#include "qav/service/query/kept_parser_state.h"
#include "qav/service/query/parser_script_places.h"

namespace qav {

namespace {

constexpr size_t kMaxExePathBytes = 1023;
constexpr const char* kParserName = "utils/Parser.lua";

std::mutex g_scriptMutex;
std::string g_script;  // set by SetTranslatorParserScript

}  // namespace

std::string ExecutableParserPath(const char* executableLink) {
    char path[kMaxExePathBytes + 1];
    // readlink writes no terminating NUL and fills at most 1024 bytes. A result of 1024 may have
    // been cut short, so only lengths up to 1023 are taken, and the string is built by that
    // length.
    const ssize_t length = readlink(executableLink, path, sizeof path);
    if (length > 0 && static_cast<size_t>(length) <= kMaxExePathBytes)
        return (std::filesystem::path(std::string(path, static_cast<size_t>(length))).parent_path() / kParserName)
            .string();
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    // When even the working directory cannot be read, the bare relative name is returned.
    return error ? std::string(kParserName) : (cwd / kParserName).string();
}

void SetTranslatorParserScript(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_scriptMutex);
    g_script = path;
}

std::string TranslatorParserScript() {
    {
        std::lock_guard<std::mutex> lock(g_scriptMutex);
        // The lock covers only the read of g_script; the file checks below run without it.
        if (!g_script.empty()) return g_script;
    }
    // An installed program keeps its script in the install's data folder.
    const std::string besideProgram = ExecutableParserPath();
    const std::string installed = InstalledParserScriptPath();
    std::error_code error;
    // The installed script is chosen only when no regular file sits beside the program. Otherwise,
    // even when neither file exists, the path beside the program is returned.
    if (!std::filesystem::is_regular_file(besideProgram, error) && !installed.empty() &&
        std::filesystem::is_regular_file(installed, error))
        return installed;
    return besideProgram;
}

bool CallParserScript(const char* function, const std::function<int(lua_State*)>& pushArguments,
                      std::string& result) {
    return CallParserScript(TranslatorParserScript(), function, pushArguments, result);
}

bool CallParserScript(const std::string& script, const char* function,
                      const std::function<int(lua_State*)>& pushArguments, std::string& result) {
    result.clear();
    std::string error;
    bool made = false;
    CallParserFunction(script, function, pushArguments,
                       [&](lua_State* L) {
                           // lua_isstring also accepts a number, which lua_tolstring then
                           // converts; taking the text by its length keeps any embedded NULs.
                           made = lua_isstring(L, -1);
                           if (!made) {
                               QavLog("function 'Parser' must return a string\n");
                               return;
                           }
                           size_t length = 0;
                           const char* text = lua_tolstring(L, -1, &length);
                           result.assign(text, length);
                       },
                       error);
    // made stays false when the call fails before the callback runs, so result stays cleared.
    return made;
}

}  // namespace qav
