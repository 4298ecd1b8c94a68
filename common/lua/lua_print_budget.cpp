#include "common/lua/lua_print_budget.h"

#include <lua.hpp>

#include "common/lua/lua_bounds.h"

namespace qz {

void WriteWithinPrintBudget(lua_State* L, FILE* out, const char* text, size_t length) {
    bool firstShortfall = false;
    std::fwrite(text, 1, TakeLuaPrintBytes(L, length, firstShortfall), out);
    if (firstShortfall)
        std::fprintf(out, "\nprint: the program printed more than %zu bytes; the rest is left out of the log\n",
                     kLoggedPrintBytesPerRun);
}

int PrintWithinBudget(lua_State* L) {
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i) {
        size_t length = 0;
        const char* text = luaL_tolstring(L, i, &length);
        if (i > 1) WriteWithinPrintBudget(L, stdout, "\t", 1);
        WriteWithinPrintBudget(L, stdout, text, length);
        lua_pop(L, 1);
    }
    WriteWithinPrintBudget(L, stdout, "\n", 1);
    std::fflush(stdout);
    return 0;
}

}  // namespace qz
