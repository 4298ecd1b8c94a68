/*
 * Runs a request's program text as a Lua chunk on the engine that g_nEngineType chooses, and
 * appends its answers or its error text to the request's output. Online_AS_Thread logs the time
 * and the program, dispatches the run, then logs the processor time it took. Each run makes its
 * own search object and Lua state, sets a deadline QavQueryTimeLimitMs from now, and loads the
 * text in text mode only. Every append goes through AppendOutput, which caps the output at
 * kWebTextBytes.
 */
#include "qav/service/query/online_runner.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>

#include <lua.hpp>

#include "qav/fulltext/search/bm_search.h"
#include "qav/index/base/config.h"
#include "qav/index/engine/qav_engine.h"
#include "qav/index/base/qav_log.h"
#include "qav/search/qav_search.h"
#include "common/lua/lua_bounds.h"
#include "common/lua/lua_error_text.h"
#include "common/text/gbk_utf8.h"
#include "qav/service/lua/lua_slots.h"
#include "qav/service/lua/query_bounds.h"
#include "qav/service/query/json_string.h"
#include "qav/service/query/query_runner.h"
#include "qav/service/query/web_info.h"
#include "qav/service/lua/query_state.h"

namespace qav {

namespace {

// Appends text to the request's output, up to the web text limit.
void AppendOutput(CWebInfo& info, const std::string& text) {
    // Appends only the room that is left: with a limit of 1000 and 990 bytes already written, a
    // 20-byte text adds its first 10. Once the output reaches the limit, the min makes the count 0
    // instead of letting it wrap below zero.
    info.m_output.append(text, 0, kWebTextBytes - std::min(kWebTextBytes, info.m_output.size()));
}

// Runs the program in the search object's own Lua state, with the output buffer and the request
// put into that state's slots before the chunk runs.
void RunOnStructuredEngine(CWebInfo& info) {
    if (!g_pCQAVEngine || !g_pCQAVEngine->m_pWordList) {
        AppendOutput(info, QavJsonError(kNoStructuredEngine));
        return;
    }
    auto search = std::make_unique<CQAVSearch>(NewQueryState);
    if (search->QAVSearchInit(info.m_bSetup)) {
        search->m_nPageSize = info.m_nPageSize;
        lua_State* L = search->LuaState();
        lua_setmsgbuff(L, info.m_output.data());
        lua_setwebbuff(L, info.m_request);
        lua_settop(L, 0);
        qz::StartLuaDeadline(L, std::chrono::steady_clock::now() + std::chrono::milliseconds(QavQueryTimeLimitMs()));
        const std::string& program = info.m_text;
        // Mode "t" refuses precompiled chunks, and the program text itself serves as the chunk's
        // name.
        int status = luaL_loadbufferx(L, program.data(), program.size(), program.c_str(), "t");
        if (status == LUA_OK) status = lua_pcall(L, 0, LUA_MULTRET, 0);
        if (status != LUA_OK) {
            const std::string text = qz::LuaErrorText(L, -1);
            AppendOutput(info, text);
            QavLog("%s\n", qz::Utf8OfGbk(text).c_str());
        }
        // Drops whatever results LUA_MULTRET left on the stack, or the error.
        lua_settop(L, 0);
    }
    // Reached whether or not QAVSearchInit succeeded.
    search->QAVSearchExit();
}

// The program on a full-text search object of its own; its page, sort and
// count answers and its string result go to the request's output, or its
// error text.
void RunOnFullTextEngine(CWebInfo& info) {
    if (!g_pBMEngine || !g_pBMEngine->m_pHashTable) {
        AppendOutput(info, QavJsonError(kNoFullTextEngine));
        return;
    }
    CBMSearch search;
    // Stays null unless both init and state creation succeed, so a failure skips the run but still
    // reaches BMSearchExit.
    std::unique_ptr<lua_State, decltype(&lua_close)> state(nullptr, lua_close);
    if (search.BMSearchInit()) state.reset(NewFullTextQueryState(&search));
    if (state) {
        lua_State* L = state.get();
        lua_setwebbuff(L, info.m_request);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(QavQueryTimeLimitMs());
        qz::StartLuaDeadline(L, deadline);
        // The search object gets the same deadline as the Lua state.
        search.m_Deadline.Start(deadline);
        const std::string& program = info.m_text;
        int status = luaL_loadbufferx(L, program.data(), program.size(), program.c_str(), "t");
        if (status == LUA_OK) status = lua_pcall(L, 0, 1, 0);
        if (status != LUA_OK) {
            const std::string text = qz::LuaErrorText(L, -1);
            AppendOutput(info, text);
            QavLog("%s\n", qz::Utf8OfGbk(text).c_str());
        } else {
            AppendOutput(info, search.m_WebOut);
            // A string result follows: the answer of a request that could
            // not be translated is one. Taken by its length: it may hold a NUL.
            if (lua_type(L, -1) == LUA_TSTRING) {
                size_t length = 0;
                const char* text = lua_tolstring(L, -1, &length);
                AppendOutput(info, std::string(text, length));
            }
        }
    }
    // The state, made over &search, is closed before the search is exited.
    state.reset();
    search.BMSearchExit();
}

}  // namespace

void Online_AS_Thread(CWebInfo* info) {
    const std::clock_t start = std::clock();
    const std::time_t now = std::time(nullptr);
    char when[64] = "";
    // ctime_r writes a line of 26 bytes that ends in a newline, which the 64-byte buffer holds.
    ctime_r(&now, when);
    QavLog("%s", when);
    QavLog("\n%s\n", qz::Utf8OfGbk(info->m_text).c_str());
    if (g_nEngineType == kEngineFullText) RunOnFullTextEngine(*info);
    else RunOnStructuredEngine(*info);
    // std::clock counts processor time in CLOCKS_PER_SEC, which POSIX fixes at one million, so the
    // quotient is in seconds: 2500000 ticks log as 2.500.
    QavLog("End of the online request: %.3lf\n", static_cast<double>(std::clock() - start) / 1000000.0);
}

}  // namespace qav
