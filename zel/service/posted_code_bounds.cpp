/*
 * Wraps a Lua state for posted code: it is sandboxed, capped in memory and timed from construction
 * until destruction, and a finished run's status is turned into lines naming the bound it passed.
 */
#include "zel/service/posted_code_bounds.h"

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_sandbox.h"

namespace zel {

PostedCodeBounds::PostedCodeBounds(lua_State* L, std::chrono::steady_clock::time_point deadline) : L_(L) {
    qz::SandboxLuaState(L);
    // The cap is counted from what the state already holds, so 10 MB in use allows 74 MB.
    qz::SetLuaMemoryLimit(L, qz::LuaBytesInUse(L) + kPostedCodeMemory);
    qz::StartLuaDeadline(L, deadline);
}

PostedCodeBounds::~PostedCodeBounds() { qz::StopLuaDeadline(L_); }

std::string PostedCodeBounds::PassedLines(int status, const char* lineEnd) const {
    std::string lines;
    const qz::LuaBreach breach = qz::LuaBreachOf(L_, status);
    if (breach == qz::LuaBreach::kTime || breach == qz::LuaBreach::kPattern)
        lines += std::string(kTimePassed) + lineEnd;
    if (qz::LuaMemoryRefused(L_)) lines += std::string(kMemoryPassed) + lineEnd;
    return lines;
}

}  // namespace zel
