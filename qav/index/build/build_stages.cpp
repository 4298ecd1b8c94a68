/*
 * Times each build stage and writes its begin, end and total lines to the build log, and to
 * standard output too with kStdoutAndLog. Begin starts a heartbeat thread that writes a running
 * line every period until StopHeartbeat clears running_ under mutex_ and joins it. End, the next
 * Begin and the destructor all stop it, so at most one runs. A process-wide hook receives each
 * stage name.
 */
#include "qav/index/build/build_stages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "qav/index/base/qav_log.h"

namespace qav {

namespace {

// Atomic so the hook is set and read without a lock.
std::atomic<BuildStageHook> g_stageHook{nullptr};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string StageName(const char* line) {
    std::string name(line);
    // E.g. "\nMerging HashTable...\n" gives "Merging HashTable..."; an all-blank line gives an
    // empty name.
    const size_t first = name.find_first_not_of(" \r\n");
    const size_t last = name.find_last_not_of(" \r\n");
    return first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
}

}  // namespace

void SetBuildStageHook(BuildStageHook hook) { g_stageHook = hook; }

void CallBuildStageHook(const std::string& stage) {
    if (const BuildStageHook hook = g_stageHook) hook(stage);
}

BuildStages::BuildStages(Output output, std::chrono::milliseconds heartbeat)
    : output_(output), heartbeat_(heartbeat), build_start_(Clock::now()), stage_start_(build_start_) {}

BuildStages::~BuildStages() { StopHeartbeat(); }

void BuildStages::Write(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text past 1023 characters is cut off.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (output_ == kLogOnly)
        QavLogOnly("%s", text);
    else
        QavLog("%s", text);
}

void BuildStages::Begin(const char* line) {
    // Joins any earlier heartbeat first; assigning a new thread to a joinable std::thread would
    // terminate the program.
    StopHeartbeat();
    Write("%s", line);
    std::fflush(stdout);
    name_ = StageName(line);
    CallBuildStageHook(name_);
    // Starts after the hook, so the hook's time is not counted.
    stage_start_ = Clock::now();
    running_ = true;
    try {
        heartbeat_thread_ = std::thread(&BuildStages::Heartbeat, this);
    } catch (const std::system_error&) {
        // Without a thread the stage only goes without its running lines.
    }
}

bool BuildStages::End(bool ok) {
    StopHeartbeat();
    if (ok)
        Write("  [%s] done, %.3f s\n", name_.c_str(), SecondsSince(stage_start_));
    else
        Write("  [%s] failed after %.3f s\n", name_.c_str(), SecondsSince(stage_start_));
    // Only the first failed stage is kept.
    if (!ok && failed_.empty()) failed_ = name_;
    std::fflush(stdout);
    return ok;
}

void BuildStages::Total() { Write("  [Total] %.3f s\n", SecondsSince(build_start_)); }

void BuildStages::Heartbeat() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait returns false on each timeout while running_ holds, writing a line; it returns true
    // once StopHeartbeat clears it.
    while (!wake_.wait_for(lock, heartbeat_, [this] { return !running_; }))
        Write("  [%s] running, %.0f s\n", name_.c_str(), SecondsSince(stage_start_));
}

void BuildStages::StopHeartbeat() {
    {
        // Changed under the mutex so the heartbeat cannot miss it between checking and waiting.
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }
    wake_.notify_all();
    if (heartbeat_thread_.joinable()) heartbeat_thread_.join();
}

}  // namespace qav
