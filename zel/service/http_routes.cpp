#include "zel/service/http_routes.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_sandbox.h"
#include "common/platform/file_handle.h"
#include "common/text/encoding.h"

#include "zel/lattice/lattice.h"
#include "zel/lattice/lua_slots.h"
#include "zel/service/command_line.h"
#include "zel/service/http_server.h"
#include "zel/service/sentence_route.h"
#include "zel/service/web_request.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace zel {

std::string g_szPort = "0000";
int g_nPostedCodeTimeLimitMs = kDefaultPostedCodeTimeLimitMs;

namespace {

// Posted code may hold this much memory; beyond it its allocations fail, so
// that no client can exhaust the process.
constexpr size_t kPostedCodeMemory = size_t{64} << 20;
// The answer of posted code fits the server's one-megabyte output buffer,
// with room left for the messages of the bounds.
constexpr size_t kPostedCodeAnswerBytes = 1048576;
constexpr char kTimePassed[] = "time limit of the request passed";
constexpr char kMemoryPassed[] = "memory limit of the request passed";

// Example runs share their work folder; one runs at a time.
std::mutex g_mutexRunExample;
constexpr int kExampleLine = 65536;

}  // namespace

std::string RunPostedLua(const std::string& code) {
    ZelWebRequest request;
    request.limit = kPostedCodeAnswerBytes - 1 - (sizeof kTimePassed + 1) - (sizeof kMemoryPassed + 1);
    CLattice lattice;
    if (!lattice.LatticeInit(true) || !lattice.L) return request.out;
    lua_State* L = lattice.L;
    // The lattice and its state are this request's alone: they go with it.
    qz::SandboxLuaState(L);
    qz::SetLuaMemoryLimit(L, qz::LuaBytesInUse(L) + kPostedCodeMemory);
    lua_setweb(L, &request);
    qz::StartLuaDeadline(L, std::chrono::steady_clock::now() + std::chrono::milliseconds(g_nPostedCodeTimeLimitMs));
    int status = luaL_loadbufferx(L, code.data(), code.size(), "=runlua", "t");
    if (status == LUA_OK) status = lua_pcall(L, 0, LUA_MULTRET, 0);
    lua_settop(L, 0);
    const qz::LuaBreach breach = qz::LuaBreachOf(L, status);
    const bool memoryPassed = qz::LuaMemoryRefused(L);
    qz::StopLuaDeadline(L);
    qz::SetLuaMemoryLimit(L, 0);
    lua_setweb(L, nullptr);
    lattice.LatticeExit(true);
    // Other errors of posted code are dropped; these say why the code
    // stopped short.
    if (breach == qz::LuaBreach::kTime || breach == qz::LuaBreach::kPattern)
        request.out += std::string(kTimePassed) + "\r\n";
    if (memoryPassed) request.out += std::string(kMemoryPassed) + "\r\n";
    return request.out;
}

std::string RunPostedExample(const std::string& example, const std::string& port) {
    std::lock_guard<std::mutex> hold(g_mutexRunExample);
    const std::string work = "./work_" + port;
    const std::string exampleFile = work + "/zel.json", outputFile = work + "/out.txt";
    mkdir(work.c_str(), 0775);
    if (!example.empty()) {
        qz::FileHandle file = qz::OpenFile(exampleFile, "wb");
        if (file) std::fwrite(example.data(), 1, example.size(), file.get());
    }
    const std::string command = "./zel -run " + exampleFile + " " + outputFile + " " + work;
    if (std::system(command.c_str()) == -1) std::printf("can not run %s\n", command.c_str());
    std::string answer;
    if (qz::FileHandle out = qz::OpenFile(outputFile, "rb")) {
        char line[kExampleLine];
        std::vector<char> utf8(kExampleLine);
        while (std::fgets(line, sizeof line, out.get())) {
            gbk_to_utf8(line, utf8.data(), kExampleLine);
            utf8.back() = '\0';
            answer += utf8.data();
        }
    }
    std::remove(exampleFile.c_str());
    std::remove(outputFile.c_str());
    return answer;
}

namespace {

bool IsSentenceRoute(const std::string& url) { return url == "/" || url == "/zel"; }

}  // namespace

size_t MaxRequestBody(const std::string& url) {
    return IsSentenceRoute(url) ? kSentenceAnswerBytes - 1 : kMaxRequestBody;
}

bool AnswerRoute(const std::string& url, const std::string& body, std::string& answer, int& status) {
    answer.clear();
    status = 200;
    if (IsSentenceRoute(url)) {
        status = AnswerSentence(body, answer);
    } else if (url == "/isactive") {
        answer = "ok";
    } else if (url == "/version") {
        answer = std::string("v") + kZelVersion;
    } else if (url == "/runexample") {
        answer = RunPostedExample(body, g_szPort);
    } else if (url == "/runlua") {
        answer = RunPostedLua(body);
    } else {
        return false;
    }
    return true;
}

}  // namespace zel
