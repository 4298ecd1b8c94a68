#include "qav/service/query/parser_script_call.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include <lua.hpp>

#include "common/lua/lua_error_text.h"
#include "qav/index/base/qav_log.h"
#include "qav/service/lua/lua_slots.h"
#include "qav/service/query/parser_chunk.h"
#include "qav/service/query/parser_script_places.h"
#include "qav/service/query/query2lua.h"
#include "qav/service/query/text_convert.h"

namespace qav {

namespace {

constexpr size_t kMaxExePathBytes = 1023;
constexpr const char* kParserName = "utils/Parser.lua";

std::mutex g_scriptMutex;
std::string g_script;  // set by SetTranslatorParserScript

struct LuaCloser {
    void operator()(lua_State* L) const { lua_close(L); }
};

}  // namespace

std::string ExecutableParserPath(const char* executableLink) {
    char path[kMaxExePathBytes + 1];
    const ssize_t length = readlink(executableLink, path, sizeof path);
    if (length > 0 && static_cast<size_t>(length) <= kMaxExePathBytes)
        return (std::filesystem::path(std::string(path, static_cast<size_t>(length))).parent_path() / kParserName)
            .string();
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    return error ? std::string(kParserName) : (cwd / kParserName).string();
}

void SetTranslatorParserScript(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_scriptMutex);
    g_script = path;
}

std::string TranslatorParserScript() {
    {
        std::lock_guard<std::mutex> lock(g_scriptMutex);
        if (!g_script.empty()) return g_script;
    }
    // An installed program keeps its script in the install's data folder.
    const std::string besideProgram = ExecutableParserPath();
    const std::string installed = InstalledParserScriptPath();
    std::error_code error;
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
    const std::unique_ptr<lua_State, LuaCloser> state(QavNewLuaState());
    lua_State* L = state.get();
    if (!L) {
        QavLog("error running function 'Parser': %s\n", "no memory for the parser state");
        return false;
    }
    lua_register(L, "UTF82GB", LuaUTF82GB);
    lua_register(L, "GB2UTF8", LuaGB2UTF8);
    if (LoadParserScript(L, script, function) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
        QavLog("cannot run configuration file: %s\n", QavTextInUtf8(qz::LuaErrorText(L, -1), kWholeText).c_str());
        lua_pop(L, 1);
    }
    lua_getglobal(L, function);
    const int arguments = pushArguments(L);
    if (lua_pcall(L, arguments, 1, 0) != LUA_OK) {
        QavLog("error running function 'Parser': %s\n", QavTextInUtf8(qz::LuaErrorText(L, -1), kWholeText).c_str());
        return false;
    }
    if (!lua_isstring(L, -1)) {
        QavLog("function 'Parser' must return a string\n");
        return false;
    }
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    result.assign(text, length);
    return true;
}

}  // namespace qav
