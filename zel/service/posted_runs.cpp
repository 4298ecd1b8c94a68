#include "zel/service/posted_runs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_error_text.h"
#include "common/platform/file_handle.h"
#include "common/text/gbk_char.h"
#include "common/text/utf8_check.h"

#include "zel/lattice/lattice.h"
#include "zel/lattice/lua_slots.h"
#include "zel/rules/tables/whole_text_convert.h"
#include "zel/service/child_process.h"
#include "zel/service/example_run.h"
#include "zel/service/posted_code_bounds.h"
#include "zel/service/web_request.h"
#include "zel/service/work_folder_budget.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace zel {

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
// What posted code may print into a log file.
constexpr long long kPostedCodeFileBytes = 64LL << 20;
// What an example's run may map beyond its worker's size: its code's bound
// and the tables and rules its configuration loads.
constexpr long long kExampleAddressSpace = 1LL << 30;

// The line of a run that raised an error (none for a run a bound stopped,
// which its own line tells), in the answer's encoding.
std::string RunErrorLine(lua_State* L, int status, bool utf8) {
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

}  // namespace

std::string ErrorLine(std::string error, bool utf8, const char* lineEnd) {
    error.resize(qz::GbkPrefixLength(error, kErrorTextBytes));
    return "error: " + (utf8 ? GbkToUtf8(error) : error) + lineEnd;
}

long long PostedCodeFileBytes() {
    struct stat output;
    const long long logged = fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode) ? output.st_size : 0;
    return logged + kPostedCodeFileBytes;
}

std::string AnswerPostedLua(const std::string& body, int timeLimitMs) {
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
    {
        const PostedCodeBounds bounds(L, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs));
        int status = luaL_loadbufferx(L, code.data(), code.size(), "=runlua", "t");
        if (status == LUA_OK) status = lua_pcall(L, 0, LUA_MULTRET, 0);
        // A failed run says so: its answer would otherwise read as the whole
        // output of code that ran through.
        request.out += RunErrorLine(L, status, request.utf8) + bounds.PassedLines(status, "\r\n");
        lua_settop(L, 0);
    }
    lua_setweb(L, nullptr);
    // The state closes within its memory cap, and runs no code of the
    // client's: finalizers were refused.
    lattice.LatticeExit(true);
    return request.out;
}

std::string AnswerPostedExample(const std::string& example, const std::string& port, const std::string& program,
                                int timeLimitMs) {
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
    ChildOptions options;
    options.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs + kExampleStartGraceMs);
    options.ownGroup = true;
    options.quiet = true;
    options.errorFile = errorFile;
    options.fileBytes = kExampleFileBytes;
    options.processorSeconds = timeLimitMs / 1000 + 3;
    options.addressSpaceBytes = kExampleAddressSpace;
    options.environment = {std::string(kExampleTimeLimitVariable) + "=" + std::to_string(timeLimitMs)};
    const ChildEnd end = RunChild({program, "-run", exampleFile, outputFile, work}, options);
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

}  // namespace zel
