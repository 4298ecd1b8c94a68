/*
 * Writes how a build ended from the destructor: unless Completed ran, it logs the corpus summary
 * (if preparation began) and an error line, storing the reason in a process-wide, mutex-guarded
 * string. The reason is the first Fail argument, else the failed stage's name, else "it stopped".
 */
#include "qav/index/build/build_end_log.h"

#include <mutex>

#include "qav/index/base/qav_log.h"
#include "qav/index/build/build_stages.h"

namespace qav {

namespace {

std::mutex g_failureMutex;
std::string g_lastFailure;

}  // namespace

BuildEndLog::BuildEndLog(const std::string& indexDir, const CorpusSummary& summary, const BuildStages& stages)
    : indexDir_(indexDir), summary_(summary), stages_(stages) {}

BuildEndLog::~BuildEndLog() {
    if (completed_) return;
    if (corpusBegun_) LogCorpusSummary(summary_);
    std::string why = why_;
    // E.g. no Fail call and stage "Sort Offset" ended failed: why becomes its stage "Sort Offset"
    // failed.
    if (why.empty() && !stages_.FailedStage().empty()) why = "its stage \"" + stages_.FailedStage() + "\" failed";
    if (why.empty()) why = "it stopped";
    SetLastBuildFailure(why);
    QavLog("Error: the index build failed: %s; %s is as it was\n", why.c_str(), indexDir_.c_str());
}

int BuildEndLog::Fail(const std::string& why) {
    // Later reasons are dropped; only the first is logged.
    if (why_.empty()) why_ = why;
    return 0;
}

void BuildEndLog::Completed() {
    completed_ = true;
    LogCorpusSummary(summary_);
}

std::string LastBuildFailure() {
    std::lock_guard<std::mutex> lock(g_failureMutex);
    return g_lastFailure;
}

void SetLastBuildFailure(const std::string& why) {
    std::lock_guard<std::mutex> lock(g_failureMutex);
    g_lastFailure = why;
}

}  // namespace qav
