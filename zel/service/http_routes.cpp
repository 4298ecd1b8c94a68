#include "zel/service/http_routes.h"

#include <chrono>

#include "common/lua/lua_print_budget.h"
#include "zel/service/child_process.h"
#include "zel/service/command_line.h"
#include "zel/service/http_server.h"
#include "zel/service/posted_code_bounds.h"
#include "zel/service/posted_runs.h"
#include "zel/service/sandbox_pool.h"
#include "zel/service/sentence_route.h"

namespace zel {

std::string g_szPort = "0000";
std::string g_szExampleProgram = kRunningProgram;
int g_nPostedCodeTimeLimitMs = kDefaultPostedCodeTimeLimitMs;

namespace {

// A worker that has not answered a second past the limit is killed: the
// code's own time bound ends it at the limit wherever Lua's hook runs, and
// an example run's builds and code are killed by the worker at the limit and
// its start's grace.
constexpr std::chrono::milliseconds kKillGrace{1000};

}  // namespace

std::string RunPostedLua(const std::string& body, SandboxPool& sandbox) {
    // The code runs in a sandbox worker, killed past its limit: error
    // handlers and C functions run where Lua's own time bound cannot stop
    // them, and a worker holds nothing the server needs.
    const int limitMs = g_nPostedCodeTimeLimitMs;
    SandboxRequest request;
    request.task = SandboxTask::kLua;
    request.timeLimitMs = limitMs;
    request.body = body;
    request.client = qz::LuaPrintClient();
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs) + kKillGrace;
    const ChildEnd end = sandbox.Run(request, deadline, answer);
    if (end == ChildEnd::kKilled) return std::string(kTimePassed) + "\r\n";
    if (end == ChildEnd::kNotStarted) return ErrorLine("the program could not be started", true, "\r\n");
    if (end == ChildEnd::kFailed) return ErrorLine("the program stopped before it answered", true, "\r\n");
    return answer;
}

std::string RunPostedExample(const std::string& example, const std::string& port, SandboxPool& sandbox) {
    const int limitMs = g_nPostedCodeTimeLimitMs;
    SandboxRequest request;
    request.task = SandboxTask::kExample;
    request.timeLimitMs = limitMs;
    request.body = example;
    request.port = port;
    request.program = g_szExampleProgram;
    std::string answer;
    const ChildEnd end = sandbox.Run(
        request,
        std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs + kExampleStartGraceMs) + kKillGrace,
        answer);
    if (end == ChildEnd::kKilled) return std::string(kTimePassed) + "\n";
    if (end == ChildEnd::kNotStarted) return ErrorLine("the example could not be run", true, "\n");
    if (end == ChildEnd::kFailed) return ErrorLine("the example stopped before it answered", true, "\n");
    return answer;
}

namespace {

bool IsSentenceRoute(const std::string& url) { return url == "/" || url == "/zel"; }

}  // namespace

bool RouteRunsProgram(const std::string& url) {
    return IsSentenceRoute(url) || url == "/runlua" || url == "/runexample";
}

bool RouteTakesMethod(const std::string& url, const std::string& method, std::string& allow) {
    // The analysis reads a posted sentence only. Posted code and examples
    // are taken with whatever method brings them, as clients have always
    // sent them; the light routes answer any method, as health checks have
    // always reached them; an unknown route is not found whatever its method.
    if (IsSentenceRoute(url)) {
        allow = "POST";
        return method == "POST";
    }
    return true;
}

size_t MaxRequestBody(const std::string& url) {
    return IsSentenceRoute(url) ? kSentenceAnswerBytes - 1 : kMaxRequestBody;
}

bool AnswerRoute(const std::string& url, const std::string& body, SandboxPool& sandbox, std::string& answer,
                 int& status) {
    answer.clear();
    status = 200;
    if (IsSentenceRoute(url)) {
        status = AnswerSentence(body, answer);
    } else if (url == "/isactive") {
        answer = "ok";
    } else if (url == "/version") {
        answer = std::string("v") + kZelVersion;
    } else if (url == "/runexample") {
        answer = RunPostedExample(body, g_szPort, sandbox);
    } else if (url == "/runlua") {
        answer = RunPostedLua(body, sandbox);
    } else {
        return false;
    }
    return true;
}

}  // namespace zel
