#include "zel/service/http_routes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_error_text.h"
#include "common/lua/lua_sandbox.h"
#include "common/platform/file_handle.h"
#include "common/text/gbk_char.h"
#include "common/text/utf8_check.h"

#include "zel/lattice/lattice.h"
#include "zel/lattice/lua_slots.h"
#include "zel/rules/tables/whole_text_convert.h"
#include "zel/service/child_process.h"
#include "zel/service/command_line.h"
#include "zel/service/example_run.h"
#include "zel/service/http_server.h"
#include "zel/service/posted_code_bounds.h"
#include "zel/service/sentence_route.h"
#include "zel/service/web_request.h"
#include "zel/service/work_folder_budget.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace zel {

std::string g_szPort = "0000";
std::string g_szExampleProgram = kRunningProgram;
int g_nPostedCodeTimeLimitMs = kDefaultPostedCodeTimeLimitMs;

namespace {

constexpr size_t kPostedCodeAnswerBytes = 1048576;
// The line that says why posted code failed: "error: " and the error's first
// bytes, which always find room in the answer.
constexpr size_t kErrorTextBytes = 600;
constexpr size_t kErrorLineBytes = sizeof "error: " + kErrorTextBytes * 3 / 2 + 2;
// An example's answer keeps as much of its print output, with room for the
// line of the time limit and the line of its error.
constexpr size_t kExampleAnswerBytes = kPostedCodeAnswerBytes - 1 - (sizeof kTimePassed + 1) - kErrorLineBytes;
// The end of a failed example's error output that is read for its reason.
constexpr long kExampleErrorTail = 4096;
// How long an example's program may take to start before its time limit
// counts against it too.
constexpr std::chrono::milliseconds kExampleStartGrace{2000};
// No file an example writes (its print output, its built tables and rules)
// may grow past this.
constexpr long long kExampleFileBytes = 64LL << 20;
// Posted code that has not answered a second past its limit is killed; its
// own time bound ends it at the limit wherever Lua's hook runs.
constexpr std::chrono::milliseconds kPostedCodeKillGrace{1000};
// What posted code may map beyond the server it was copied from: its
// memory bound and room for the lattice and the engine's own work.
constexpr long long kPostedCodeAddressSpace = static_cast<long long>(kPostedCodeMemory) + (256LL << 20);
// What posted code may print into a log file.
constexpr long long kPostedCodeFileBytes = 64LL << 20;
// What an example's run may map beyond the server's size: its code's bound
// and the tables and rules its configuration loads.
constexpr long long kExampleAddressSpace = 1LL << 30;

// "error: " and the head of the GBK error text, in the answer's encoding.
std::string ErrorLine(std::string error, bool utf8, const char* lineEnd) {
    error.resize(qz::GbkPrefixLength(error, kErrorTextBytes));
    return "error: " + (utf8 ? GbkToUtf8(error) : error) + lineEnd;
}

// The line of a run that raised an error (none for a run a bound stopped,
// which its own line tells), in the answer's encoding.
std::string ErrorLine(lua_State* L, int status, bool utf8) {
    if (status == LUA_OK || qz::LuaBreachOf(L, status) != qz::LuaBreach::kNone) return {};
    return ErrorLine(qz::LuaErrorText(L, -1), utf8, "\r\n");
}

// "error: " and the head of a failed example run's reason. The program says
// its reasons in UTF-8, as all its messages; a text that is not UTF-8 is
// taken as the engine's GBK.
std::string ExampleErrorLine(const std::string& reason) {
    if (!qz::IsValidUtf8(reason)) return ErrorLine(reason, true, "\n");
    return "error: " + reason.substr(0, qz::Utf8PrefixLength(reason, kErrorTextBytes * 3 / 2)) + "\n";
}

// The last line of a failed example run's error output, which says why it
// stopped (its example unread, not JSON or lacking a text, or its code's
// error), without the program's "Error: ".
std::string ExampleFailure(const std::string& errorFile) {
    qz::FileHandle file = qz::OpenFile(errorFile, "rb");
    if (!file) return {};
    std::fseek(file.get(), 0, SEEK_END);
    const long size = std::ftell(file.get());
    std::fseek(file.get(), size > kExampleErrorTail ? size - kExampleErrorTail : 0, SEEK_SET);
    std::string text(static_cast<size_t>(std::min(std::max(size, 0L), kExampleErrorTail)), '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    text.erase(0, text.rfind('\n') + 1);
    const std::string prefix = "Error: ";
    if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
    return text;
}

// The example run's print output in UTF-8, read by its length: a printed
// NUL byte and what follows it reach the answer too. Output past the
// answer's room ends at the last whole line that fits, or at a character
// for a line longer than the room.
std::string ExampleOutput(const std::string& outputFile) {
    qz::FileHandle out = qz::OpenFile(outputFile, "rb");
    if (!out) return {};
    // A GBK text takes no more bytes than its UTF-8 form: this much of it
    // fills the answer.
    std::string gbk(kExampleAnswerBytes + 1, '\0');
    gbk.resize(std::fread(gbk.data(), 1, gbk.size(), out.get()));
    std::string utf8 = GbkToUtf8(gbk);
    if (utf8.size() <= kExampleAnswerBytes) return utf8;
    const size_t lineEnd = utf8.rfind('\n', kExampleAnswerBytes - 1);
    utf8.resize(lineEnd != std::string::npos ? lineEnd + 1 : qz::Utf8PrefixLength(utf8, kExampleAnswerBytes));
    return utf8;
}

// Example runs share their work folder; one runs at a time.
std::mutex g_mutexRunExample;

}  // namespace

namespace {

// Runs the posted code in a lattice of its own, in the bounds of posted
// code, and answers what it wrote. Called in the forked child that ends right
// after: the bounds are never lifted, so that the state closes within them,
// with the finalizers the program set.
std::string RunPostedLuaHere(const std::string& body) {
    ZelWebRequest request;
    // Clients speak UTF-8 and the engine GBK; a body that is not UTF-8 is
    // an older client's GBK, answered in GBK.
    request.utf8 = qz::IsValidUtf8(body);
    const std::string code = request.utf8 ? Utf8ToGbk(body) : body;
    request.limit =
        kPostedCodeAnswerBytes - 1 - (sizeof kTimePassed + 1) - (sizeof kMemoryPassed + 1) - kErrorLineBytes;
    CLattice lattice;
    if (!lattice.LatticeInit(true) || !lattice.L) return request.out;
    lua_State* L = lattice.L;
    lua_setweb(L, &request);
    const auto& bounds = *new PostedCodeBounds(
        L, std::chrono::steady_clock::now() + std::chrono::milliseconds(g_nPostedCodeTimeLimitMs));
    int status = luaL_loadbufferx(L, code.data(), code.size(), "=runlua", "t");
    if (status == LUA_OK) status = lua_pcall(L, 0, LUA_MULTRET, 0);
    // A failed run says so: its answer would otherwise read as the whole
    // output of code that ran through.
    request.out += ErrorLine(L, status, request.utf8) + bounds.PassedLines(status, "\r\n");
    lua_settop(L, 0);
    lua_setweb(L, nullptr);
    lattice.LatticeExit(true);
    return request.out;
}

// What the child of posted code may write to one file beyond the size its
// standard output already has (a log file): what it prints goes there.
long long PostedCodeFileBytes() {
    struct stat output;
    const long long logged = fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode) ? output.st_size : 0;
    return logged + kPostedCodeFileBytes;
}

}  // namespace

std::string RunPostedLua(const std::string& body) {
    // The code runs in a copy of the server that is killed past its limit:
    // finalizers, error handlers and C functions run where Lua's own time
    // bound cannot stop them, and a copy holds nothing the server needs.
    const int limitMs = g_nPostedCodeTimeLimitMs;
    ChildOptions options;
    options.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs) + kPostedCodeKillGrace;
    options.ownGroup = true;
    options.processorSeconds = limitMs / 1000 + 2;
    options.addressSpaceBytes = kPostedCodeAddressSpace;
    options.fileBytes = PostedCodeFileBytes();
    std::string answer;
    const ChildEnd end = RunForked([&body] { return RunPostedLuaHere(body); }, options, answer);
    if (end == ChildEnd::kKilled) return std::string(kTimePassed) + "\r\n";
    if (end == ChildEnd::kNotStarted) return ErrorLine("the program could not be started", true, "\r\n");
    if (end == ChildEnd::kFailed) return ErrorLine("the program stopped before it answered", true, "\r\n");
    return answer;
}

std::string RunPostedExample(const std::string& example, const std::string& port) {
    std::lock_guard<std::mutex> hold(g_mutexRunExample);
    const std::string work = "./work_" + port;
    const std::string exampleFile = work + "/zel.json", outputFile = work + "/out.txt",
                      errorFile = work + "/error.txt";
    mkdir(work.c_str(), 0775);
    KeepWorkFolderInBudget(work);
    std::remove(outputFile.c_str());
    if (!example.empty()) {
        qz::FileHandle file = qz::OpenFile(exampleFile, "wb");
        if (file) std::fwrite(example.data(), 1, example.size(), file.get());
    }
    // The child bounds the example's code itself; past the limit and a grace
    // for its start, it is killed with whatever it started, wherever it was.
    const int limitMs = g_nPostedCodeTimeLimitMs;
    ChildOptions options;
    options.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs) + kExampleStartGrace;
    options.ownGroup = true;
    options.quiet = true;
    options.errorFile = errorFile;
    options.fileBytes = kExampleFileBytes;
    options.processorSeconds = limitMs / 1000 + 3;
    options.addressSpaceBytes = kExampleAddressSpace;
    options.environment = {std::string(kExampleTimeLimitVariable) + "=" + std::to_string(limitMs)};
    const ChildEnd end = RunChild({g_szExampleProgram, "-run", exampleFile, outputFile, work}, options);
    std::string answer = ExampleOutput(outputFile);
    if (end == ChildEnd::kKilled) answer += std::string(kTimePassed) + "\n";
    // A run that failed says so: its answer would otherwise read as the
    // whole output of an example that ran through. The error of its code is
    // already the last line the run copied.
    if (end == ChildEnd::kFailed) {
        const std::string line = ExampleErrorLine(ExampleFailure(errorFile));
        const std::string reason = line.substr(sizeof "error: " - 1);
        if (answer.size() < reason.size() || answer.compare(answer.size() - reason.size(), reason.size(), reason) != 0)
            answer += line;
    }
    if (end == ChildEnd::kNotStarted) answer += ErrorLine("the example could not be run", true, "\n");
    std::remove(exampleFile.c_str());
    std::remove(outputFile.c_str());
    std::remove(errorFile.c_str());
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
