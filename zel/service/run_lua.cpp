#include "zel/service/run_lua.h"

#include <cstdio>
#include <optional>
#include <string>

#include "common/lua/lua_error_text.h"
#include "common/text/gbk_utf8.h"
#include "zel/lattice/error_msg.h"
#include "zel/lattice/lattice.h"
#include "zel/service/posted_code_bounds.h"
#include "zel/service/print_output.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace zel {

namespace {

// The error as a message names it: the file's name as given, the rest (the
// code's own texts, GBK as the file) in UTF-8.
std::string ErrorMessage(const char* file, const std::string& error) {
    const std::string place = std::string(file) + ":";
    if (error.compare(0, place.size(), place) != 0) return qz::Utf8OfGbk(error);
    return place + qz::Utf8OfGbk(error.substr(place.size()));
}

// A load or run error goes where the library's errors go, and to the print
// copy while it is open, which keeps the file's GBK as what it printed does.
void ReportError(const char* file, const std::string& error) {
    // What the file printed comes first, as it ran first.
    std::fflush(stdout);
    std::fputs((ErrorMessage(file, error) + "\n").c_str(), ErrorOutput());
    if (g_fpLuaOutfile) std::fputs((error + "\n").c_str(), g_fpLuaOutfile);
}

bool Run(const char* file, std::optional<std::chrono::steady_clock::time_point> deadline) {
    CLattice lattice;
    if (!lattice.LatticeInit(true) || !lattice.L) return false;
    lua_State* L = lattice.L;
    std::string passed;
    int status = LUA_OK;
    {
        std::optional<PostedCodeBounds> bounds;
        if (deadline) bounds.emplace(L, *deadline);
        status = luaL_loadfilex(L, file, deadline ? "t" : nullptr);
        if (status == LUA_OK) status = lua_pcall(L, 0, LUA_MULTRET, 0);
        if (status != LUA_OK) ReportError(file, qz::LuaErrorText(L, -1));
        lua_settop(L, 0);
        if (bounds) passed = bounds->PassedLines(status, "\n");
    }
    PrintAndCopy(passed);
    lattice.LatticeExit(true);
    return status == LUA_OK;
}

}  // namespace

bool RunLua(const char* file) { return Run(file, std::nullopt); }

bool RunBoundedLua(const char* file, std::chrono::steady_clock::time_point deadline) {
    return Run(file, deadline);
}

}  // namespace zel
