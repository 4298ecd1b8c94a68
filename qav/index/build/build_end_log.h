// The last lines of a structured build's log, on every way out: what the
// corpus gave once its preparation began, and for a build that did not
// complete, that it failed and why, so that a failed build never reads as
// a finished empty one.
#pragma once

#include <string>

#include "qav/index/build/corpus_summary.h"

namespace qav {

class BuildStages;

class BuildEndLog {
public:
    // stages: the build's stage lines, which tell the stage that failed.
    BuildEndLog(const std::string& indexDir, const CorpusSummary& summary, const BuildStages& stages);
    ~BuildEndLog();
    BuildEndLog(const BuildEndLog&) = delete;
    BuildEndLog& operator=(const BuildEndLog&) = delete;

    // The corpus preparation began: the summary has something to tell.
    void CorpusBegun() { corpusBegun_ = true; }
    // Why the build fails, for a failure that is no stage's; the first
    // reason given holds. Returns 0, the failed build's result.
    int Fail(const std::string& why);
    // The build completed: writes the summary now, before the build's own
    // last lines, and nothing when it ends.
    void Completed();

private:
    const std::string indexDir_;
    const CorpusSummary& summary_;
    const BuildStages& stages_;
    bool corpusBegun_ = false;
    bool completed_ = false;
    std::string why_;
};

// Why the last structured build of the process failed (empty when it
// completed, or said no reason): a host that goes on after the build, starting
// an engine, can say it again after what that start logs. The entries set
// it for failures before or around the build itself.
std::string LastBuildFailure();
void SetLastBuildFailure(const std::string& why);

}  // namespace qav
