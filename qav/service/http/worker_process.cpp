#include "qav/service/http/worker_process.h"

#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <exception>
#include <memory>
#include <new>

#include "common/lua/lua_print_budget.h"
#include "common/text/utf8_check.h"
#include "qav/service/http/worker_frames.h"
#include "qav/service/query/query_runner.h"

namespace qav {

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};
constexpr size_t kAltStackBytes = 256 * 1024;
// A query frame is a request's body, at most, with what translation adds.
constexpr size_t kMaxQueryFrameBytes = 64 * 1024 * 1024;
// Freed memory at the heap's top that a worker keeps for its next query. By
// default the allocator hands back the top of the heap as each query's state
// is closed, so that every query faults the same pages in again: the most of
// what a cheap query cost in its worker. A query whose state grew far past
// this still returns its memory (the runner trims after it).
constexpr int kKeptHeapTopBytes = 16 << 20;
// Setting the kept top stops the allocator from raising the size it maps
// blocks from the system at by itself; this is about where it would have
// raised it to, half the kept top as it keeps it, so that the larger blocks
// of costly queries come from the heap as before and are not mapped and
// faulted in afresh each time.
constexpr int kMappedBlockBytes = kKeptHeapTopBytes / 2;

volatile sig_atomic_t s_answers = -1;

void crash_signal_handler(int sig) {
    WriteSignalFrameFromHandler(s_answers, sig);
    _exit(0);
}

// On a signal stack of the process's own, so that a stack overflow is told
// too.
void InstallCrashHandlers() {
    static std::unique_ptr<char[]> memory(new (std::nothrow) char[kAltStackBytes]);
    if (memory) {
        stack_t stack{};
        stack.ss_sp = memory.get();
        stack.ss_size = kAltStackBytes;
        sigaltstack(&stack, nullptr);
    }
    struct sigaction action {};
    action.sa_handler = crash_signal_handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (const int sig : kCrashSignals) sigaction(sig, &action, nullptr);
}

// Runs the query into answer: the answer frame, or the exception frame
// with what the query threw (empty for something not an exception).
FrameKind RunQuery(HttpQueryRunner runner, const std::string& query, std::string& answer) {
    try {
        if (runner) {
            runner(query.c_str(), answer);
        } else {
            RunQAV(query.c_str(), answer);
        }
        answer.resize(qz::Utf8PrefixLength(answer, kMaxAnswerBytes));
        return FrameKind::kAnswer;
    } catch (const std::exception& e) {
        answer = e.what();
    } catch (...) {
        answer.clear();
    }
    return FrameKind::kException;
}

}  // namespace

void RunQueryWorkerProcess(int queries, int answers, HttpQueryRunner runner, const WorkerLimits& limits) {
    s_answers = answers;
    InstallCrashHandlers();
    SetWorkerProcessLimits(limits);
    mallopt(M_TRIM_THRESHOLD, kKeptHeapTopBytes);
    mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
    Frame frame;
    std::string client;
    std::string query;
    std::string answer;
    while (ReadFrame(queries, frame, kMaxQueryFrameBytes) && frame.kind == FrameKind::kQuery &&
           SplitQueryFrameText(frame.text, client, query)) {
        ArmQueryProcessorLimit(limits);
        answer.clear();
        qz::SetLuaPrintClient(client);
        const FrameKind kind = RunQuery(runner, query, answer);
        qz::SetLuaPrintClient({});
        if (!WriteFrame(answers, kind, answer)) break;
    }
    _exit(0);
}

}  // namespace qav
