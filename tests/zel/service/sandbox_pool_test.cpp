// The sandbox worker of the grammar server: reused from request to request,
// holding nothing of the server's, and replaced when it passes its deadline,
// ends or throws before it answers.
#include "zel/service/sandbox_pool.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <string>

#include "zel/service/posted_code_bounds.h"
#include "zel/service/sandbox_worker.h"

namespace zel {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The descriptors the worker holds, with what they name.
std::string Descriptors() {
    std::string list;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return "?";
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || std::atoi(name.c_str()) == dirfd(folder)) continue;
        char target[256] = {};
        const ssize_t n = readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
        list += name + (std::atoi(name.c_str()) == 0 ? "=" + std::string(target, n > 0 ? n : 0) : "") + " ";
    }
    closedir(folder);
    return list;
}

// A worker that answers by its request's body: "pid" its process id, "fds"
// its descriptors, "throw" throws, "end" ends, "hang" never answers.
void TestWorker(int channel) {
    ServeSandboxRequests(channel, [](const SandboxRequest& request) -> std::string {
        if (request.body == "pid") return std::to_string(getpid());
        if (request.body == "fds") return Descriptors();
        if (request.body == "throw") throw std::runtime_error("thrown");
        if (request.body == "end") std::_Exit(3);
        if (request.body == "hang")
            for (;;) pause();
        return "echo " + request.body;
    });
}

ChildEnd Ask(SandboxPool& pool, const std::string& body, std::string& answer, milliseconds wait = milliseconds(10000)) {
    SandboxRequest request;
    request.body = body;
    return pool.Run(request, Clock::now() + wait, answer);
}

std::string Answer(SandboxPool& pool, const std::string& body) {
    std::string answer;
    EXPECT_EQ(Ask(pool, body, answer), ChildEnd::kEnded) << body;
    return answer;
}

// One worker serves request after request; one that throws, ends or passes
// its deadline before it answers is told as such and replaced, and the next
// request is answered by the new one.
TEST(SandboxPool, AWorkerIsReusedUntilItFailsAndThenReplaced) {
    SandboxPool pool(TestWorker);
    const std::string first = Answer(pool, "pid");
    EXPECT_NE(first, "");
    EXPECT_EQ(Answer(pool, "pid"), first);
    const struct {
        const char* body;
        ChildEnd end;
    } failures[] = {{"throw", ChildEnd::kFailed}, {"end", ChildEnd::kFailed}, {"hang", ChildEnd::kKilled}};
    std::string last = first;
    for (const auto& failure : failures) {
        std::string answer;
        EXPECT_EQ(Ask(pool, failure.body, answer, milliseconds(300)), failure.end) << failure.body;
        EXPECT_EQ(answer, "") << failure.body;
        const std::string next = Answer(pool, "pid");
        EXPECT_NE(next, last) << failure.body;
        EXPECT_EQ(kill(std::atoi(last.c_str()), 0), -1) << failure.body;  // the one replaced is gone
        last = next;
        EXPECT_EQ(Answer(pool, "x"), "echo x") << failure.body;
    }
    // A worker that ended between two requests (killed from outside) takes
    // no request: the next one goes to a new worker.
    kill(std::atoi(last.c_str()), SIGKILL);
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(Answer(pool, "y"), "echo y");
}

// A worker holds no descriptor of the server's (listening sockets, client
// connections, the server's own files): its standard output and error, its
// input from /dev/null and its channel only.
TEST(SandboxPool, AWorkerHoldsOnlyItsStandardDescriptorsAndItsChannel) {
    const int listening = socket(AF_INET, SOCK_STREAM, 0);  // not closed on exec
    ASSERT_GE(listening, 0);
    ASSERT_EQ(listen(listening, 1), 0);
    SandboxPool pool(TestWorker);
    EXPECT_EQ(Answer(pool, "fds"), "0=/dev/null 1 2 3 ");
    close(listening);
}

// Posted code runs in a fresh state and lattice each time: what one request
// leaves (globals, the standard functions it replaced, the sentence it set)
// is not seen by the next, though the same worker runs both.
TEST(SandboxPool, NoRequestSeesWhatAnotherLeft) {
    SandboxPool pool;
    const auto run = [&](const std::string& code) {
        SandboxRequest request;
        request.body = code;
        request.timeLimitMs = 5000;
        std::string answer;
        EXPECT_EQ(pool.Run(request, Clock::now() + milliseconds(10000), answer), ChildEnd::kEnded) << code;
        return answer;
    };
    EXPECT_EQ(run("kept = 'x' string.rep = nil SetText('红') WebPrint(GetText())"), "红\r\n");
    EXPECT_EQ(run("WebPrint(tostring(kept) .. type(string.rep) .. '[' .. GetText() .. ']')"), "nilfunction[]\r\n");
}

// Code stuck in one C call, where Lua's hook never runs (a plain search of
// n times m steps), ends with its worker at the deadline, unless a guard
// refuses the call first; either way the next request is answered.
TEST(SandboxPool, CodeStuckInACCallEndsWithItsWorker) {
    SandboxPool pool;
    SandboxRequest request;
    request.timeLimitMs = 300;
    request.body = "local s = string.rep('a', 2e7) WebPrint(s:find(string.rep('a', 2e5) .. 'b', 1, true))";
    std::string answer;
    const ChildEnd end = pool.Run(request, Clock::now() + milliseconds(1300), answer);
    EXPECT_TRUE(end == ChildEnd::kKilled || answer == std::string(kTimePassed) + "\r\n") << answer;
    request.body = "WebPrint('next')";
    EXPECT_EQ(pool.Run(request, Clock::now() + milliseconds(10000), answer), ChildEnd::kEnded);
    EXPECT_EQ(answer, "next\r\n");
}

}  // namespace
}  // namespace zel
