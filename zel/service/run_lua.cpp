#include "zel/service/run_lua.h"

#include <optional>
#include <string>

#include "zel/lattice/lattice.h"
#include "zel/service/posted_code_bounds.h"
#include "zel/service/print_output.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace zel {

namespace {

void Run(const char* file, std::optional<std::chrono::steady_clock::time_point> deadline) {
    CLattice lattice;
    if (!lattice.LatticeInit(true) || !lattice.L) return;
    lua_State* L = lattice.L;
    std::string passed;
    {
        std::optional<PostedCodeBounds> bounds;
        if (deadline) bounds.emplace(L, *deadline);
        int status = luaL_loadfilex(L, file, deadline ? "t" : nullptr);
        if (status == LUA_OK) status = lua_pcall(L, 0, LUA_MULTRET, 0);
        if (status != LUA_OK) {
            const char* error = lua_tostring(L, -1);
            PrintAndCopy(std::string(error ? error : "") + "\n");
        }
        lua_settop(L, 0);
        if (bounds) passed = bounds->PassedLines(status, "\n");
    }
    PrintAndCopy(passed);
    lattice.LatticeExit(true);
}

}  // namespace

bool RunLua(const char* file) {
    Run(file, std::nullopt);
    return true;
}

void RunBoundedLua(const char* file, std::chrono::steady_clock::time_point deadline) {
    Run(file, deadline);
}

}  // namespace zel
