#include "zel/service/sentence_route.h"

#include <cjson/cJSON.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>

#include <lua.hpp>

#include "common/lua/lua_bounds.h"
#include "common/text/gbk_utf8.h"
#include "common/text/utf8_check.h"
#include "zel/lattice/error_msg.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/lua_slots.h"
#include "zel/lattice/lua_state.h"
#include "zel/lattice/scripting_hooks.h"
#include "zel/rules/process/process_rule.h"
#include "zel/rules/tables/whole_text_convert.h"
#include "zel/service/batch_run.h"
#include "zel/service/start_state.h"

namespace zel {

namespace {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// The same form as the retrieval service's error answers; message is UTF-8.
std::string ErrorAnswer(const std::string& message) {
    JsonPtr error(cJSON_CreateObject(), &cJSON_Delete);
    cJSON_AddStringToObject(error.get(), "error", message.c_str());
    std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(error.get()), &cJSON_free);
    return std::string(text ? text.get() : "{}") + "\n";
}

// The member's text in GBK (name matched without regard to case) in gbk;
// false when the member is there but is not a text.
bool MemberText(const cJSON* root, const char* name, bool& present, std::string& gbk) {
    const cJSON* item = cJSON_GetObjectItem(root, name);
    present = item != nullptr;
    if (!present) return true;
    if (!cJSON_IsString(item)) return false;
    gbk = Utf8ToGbk(item->valuestring);
    return true;
}

// What the server prints of each request, with the library's progress
// output ("-httpd").
void LogRequest(const SentenceJob& job) {
    if (!g_showMsg) return;
    std::printf("Debug[%s] %s\n", qz::Utf8OfGbk(job.ruleSet).c_str(), qz::Utf8OfGbk(job.text).c_str());
}

void LogDone() {
    if (!g_showMsg) return;
    const std::time_t now = std::time(nullptr);
    std::printf("Debug Done! %s\n", std::asctime(std::localtime(&now)));
}

}  // namespace

void JParseCoreThread(SentenceJob& job) {
    g_bIsOutMsg = true;
    CLattice lattice;
    // The buffer of captured output is kept for the thread's next analysis:
    // a megabyte made and freed for each sentence made the allocator sort
    // all its small free blocks twice.
    thread_local const std::unique_ptr<char[]> messages(new char[kLatticeMsgSize]);
    messages[0] = '\0';
    lattice.msgBuff = messages.get();
    // The lattice and its state are this analysis's alone. Its actions may
    // catch errors, so the time bound must pass through protected calls.
    lua_State* L = NewGuardedLatticeLuaState();
    if (!L) return;
    lattice.AdoptLuaState(L);
    if (!lattice.LatticeInit(true)) return;
    ClearErrorMsg();
    lua_setweb(L, &job.request);
    LogRequest(job);
    qz::SetLuaMemoryLimit(L, qz::LuaBytesInUse(L) + kActionMemoryBytes);
    qz::StartLuaDeadline(L, std::chrono::steady_clock::now() + std::chrono::milliseconds(g_nActionTimeLimitMs));
    lattice.LatticeBuild(job.text.c_str());
    int asLua = -1;
    ProcessRule(&lattice, job.ruleSet.c_str(), "", nullptr, 0, asLua);
    // An action that caught its memory error ends the run with the memory
    // breach, which the memory line tells.
    const qz::LuaBreach breach = qz::LuaBreachOf(L, LUA_OK);
    job.timePassed = breach != qz::LuaBreach::kNone && breach != qz::LuaBreach::kMemory;
    job.memoryPassed = qz::LuaMemoryRefused(L);
    // The cap stays until the state is closed: nothing its close runs passes it.
    qz::StopLuaDeadline(L);
    lua_setweb(L, nullptr);
    lattice.LatticeExit(true);
}

int AnswerSentence(const std::string& body, std::string& answer) {
    answer.clear();
    // Older clients post GBK; JSON is read from UTF-8 either way, so that a
    // GBK trail byte is never taken for a JSON escape.
    const bool utf8 = qz::IsValidUtf8(body);
    const std::string json = utf8 ? body : GbkToUtf8(body);
    JsonPtr root(cJSON_ParseWithLength(json.data(), json.size()), &cJSON_Delete);
    if (!root) {
        answer = ErrorAnswer("the body is not JSON");
        return 400;
    }
    if (!cJSON_IsObject(root.get())) {
        answer = ErrorAnswer("the body is not a JSON object");
        return 400;
    }
    SentenceJob job;
    std::string text, ruleSet;
    bool hasText = false, hasRuleSet = false;
    const auto notText = [&answer](const char* name) {
        answer = ErrorAnswer(std::string(name) + " is not a text");
        return 400;
    };
    if (!MemberText(root.get(), "Text", hasText, text)) return notText("Text");
    if (!MemberText(root.get(), "FSA", hasRuleSet, ruleSet)) return notText("FSA");
    if (hasText && hasRuleSet) {
        job.text = std::move(text);
        job.ruleSet = std::move(ruleSet);
    }
    if (job.text.size() >= kSentenceTextBytes) {
        answer = ErrorAnswer("Text is longer than " + std::to_string(kSentenceTextBytes - 1) + " bytes");
        return 413;
    }
    if (job.ruleSet.size() >= kRuleSetNameBytes) {
        answer = ErrorAnswer("FSA is longer than " + std::to_string(kRuleSetNameBytes - 1) + " bytes");
        return 413;
    }
    // A network the rule base lacks would run nothing and pass for an
    // analysis that found nothing.
    if (hasText && hasRuleSet && !KnownRuleSet(job.ruleSet.c_str())) {
        answer = ErrorAnswer("no network " + GbkToUtf8(job.ruleSet) + " in the rule base");
        return 404;
    }
    job.request.limit = kSentenceAnswerBytes - 1;
    job.request.utf8 = true;
    // The analysis runs on the calling thread, the server's one worker of
    // programs, which the handler of the request waits for: one analysis at
    // a time. A thread made and ended for each sentence cost as much as a
    // short analysis, and took with it what a thread keeps for its next
    // lattice (the small blocks of its last Lua state, its lent lists).
    try {
        JParseCoreThread(job);
    } catch (const std::exception& error) {
        std::printf("analysis failed: %s\n", error.what());
    }
    LogDone();
    const std::string ruleSetName = GbkToUtf8(job.ruleSet);
    if (job.timePassed) {
        answer = ErrorAnswer("time limit: the rule actions of " + ruleSetName + " ran longer than " +
                             std::to_string(g_nActionTimeLimitMs) + " ms");
        return 500;
    }
    if (job.memoryPassed) {
        answer = ErrorAnswer("memory limit: the rule actions of " + ruleSetName + " needed more than " +
                             std::to_string(kActionMemoryBytes >> 20) + " MB");
        return 500;
    }
    answer = std::move(job.request.out);
    return 200;
}

}  // namespace zel
