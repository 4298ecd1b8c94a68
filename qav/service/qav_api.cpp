// The exported life cycle of the engine for host programs.
#include <cstring>
#include <exception>
#include <string>

#include "common/text/utf8_check.h"
#include "include/qavlib.h"
#include "qav/index/build/build_end_log.h"
#include "qav/index/engine/qav_engine.h"
#include "qav/index/base/qav_log.h"
#include "qav/service/qav_api.h"
#include "qav/service/query/characters_outside_gbk.h"
#include "qav/search/filter/query_clock.h"
#include "qav/service/query/query2lua.h"
#include "qav/service/query/query_runner.h"
#include "qav/service/query/text_convert.h"
#include "qav/service/engines.h"

namespace qav {

// Whether these functions have started the engine.
unsigned char g_bIsInit = 0;

namespace {

constexpr const char* kConfigName = "config.txt";

std::string Text(const char* text) { return text ? text : ""; }

// An engine still started when the process ends, as `qav query` leaves
// it, goes with the process but for what must outlast it
// (GlobalExitBeforeProcessEnd). Made at the first start, after the
// library's other objects, so that it goes before them.
class EngineLeftAtProcessEnd {
public:
    ~EngineLeftAtProcessEnd() {
        if (g_bIsInit) GlobalExitBeforeProcessEnd();
        g_bIsInit = 0;
    }
};

bool StartEngine(const char* indexDir) {
    static EngineLeftAtProcessEnd leftAtProcessEnd;
    if (GlobalInit(kConfigName, Text(indexDir))) g_bIsInit = 1;
    return g_bIsInit;
}

// The thread's own time limit, kept for the thread while one query runs
// under the limit it gives (never more than the configured one; the
// configured one when the thread has none).
class QueryClockScope {
public:
    QueryClockScope() : ownLimitMs_(g_nQueryTimeoutMs) { StartQueryClock(ownLimitMs_); }
    ~QueryClockScope() { g_nQueryTimeoutMs = ownLimitMs_; }
    QueryClockScope(const QueryClockScope&) = delete;
    QueryClockScope& operator=(const QueryClockScope&) = delete;

private:
    int ownLimitMs_;
};

// The answer, unless the query wrote it into room (AnswerRoom).
std::string RunQuery(const char* parserFile, const char* indexDir, const char* query, AnswerRoom* room) {
    if (!g_bIsInit && !StartEngine(indexDir))
        return "error: cannot start the engine on the index directory \"" + Text(indexDir) + "\"";
    // The converter would skip or misread the bytes of broken sequences, and
    // with them query syntax that follows.
    if (!qz::IsValidUtf8(Text(query))) return "{\"error\":\"the query is not UTF-8 text; it is not run\"}";
    const std::string refusal = RefuseCharactersOutsideGbk(Text(query));
    if (!refusal.empty()) return refusal;
    const QueryClockScope clock;
    std::string answer;
    RunQueryText(QavUtf8ToGbk(Text(query), kWholeText), Text(parserFile), answer, room);
    return answer;
}

}  // namespace

}  // namespace qav

extern "C" {

QZ_EXPORT int QAV_Init(const char* indexDir) {
    if (qav::g_bIsInit) return 1;
    try {
        return qav::StartEngine(indexDir) ? 1 : 0;
    } catch (const std::exception& e) {
        qav::QavLog("Error: engine start stopped: %s\n", e.what());
    }
    return 0;
}

QZ_EXPORT long QAV_RunQAV(const char* parserFile, const char* indexDir, const char* query, char* answer) {
    if (!answer) return 0;
    std::string text;
    qav::AnswerRoom room;
    room.bytes = answer;
    try {
        text = qav::RunQuery(parserFile, indexDir, query, &room);
        if (room.holds) return static_cast<long>(room.length);
    } catch (const std::exception& e) {
        text = std::string("error: the query stopped: ") + e.what();
    }
    text.resize(qz::Utf8PrefixLength(text, qav::kMaxAnswerBytes));
    std::memcpy(answer, text.c_str(), text.size() + 1);
    return static_cast<long>(text.size());
}

QZ_EXPORT int QAV_IndexQAV(const char* configFile, const char* corpusList, const char* indexDir) {
    if (qav::g_bIsInit) qav::GlobalExit();
    qav::g_bIsInit = 0;
    const int built = IdxMainAllInOne(configFile, corpusList, indexDir);
    bool started = false;
    try {
        started = qav::StartEngine(indexDir);
    } catch (const std::exception& e) {
        qav::QavLog("Error: engine start stopped: %s\n", e.what());
    }
    // The start's lines follow the build's in its log, which a failed build
    // leaves open: its last line says again that the build failed, and why.
    if (!built) {
        const std::string why = qav::LastBuildFailure();
        qav::QavLog("Error: the index build into %s failed: %s; %s\n", indexDir ? indexDir : "",
                    why.empty() ? "its errors are above" : why.c_str(),
                    started ? "the engine started on the index it held before" : "no engine started");
    }
    return built;
}

QZ_EXPORT int QAV_Exit(void) {
    if (qav::g_bIsInit) qav::GlobalExit();
    qav::g_bIsInit = 0;
    return 1;
}

}  // extern "C"
