#include "qav/service/lua/query_bounds.h"

#include "qav/fulltext/engine/bm_engine.h"
#include "qav/index/base/config.h"
#include "qav/index/engine/qav_engine.h"
#include "qav/search/filter/query_clock.h"

namespace qav {

namespace {

// The sizes of the engine of the kind the service runs: a full-text index's
// bounds hold for its queries as a structured index's do.
const CSizeInfo& Sizes() {
    static const CSizeInfo defaults;
    if (g_nEngineType == kEngineFullText) return g_pBMEngine ? g_pBMEngine->m_Config.m_SizeInfo : defaults;
    return g_pCQAVEngine ? g_pCQAVEngine->m_config.m_SizeInfo : defaults;
}

int PositiveOr(int value, int fallback) { return value > 0 ? value : fallback; }

}  // namespace

size_t QavLuaMemoryLimitBytes() {
    static const CSizeInfo defaults;
    const int megabytes = PositiveOr(Sizes().LuaMemoryLimitMB, defaults.LuaMemoryLimitMB);
    return static_cast<size_t>(megabytes) << 20;
}

int QavConfiguredTimeLimitMs() {
    static const CSizeInfo defaults;
    return PositiveOr(Sizes().QueryTimeLimitMs, defaults.QueryTimeLimitMs);
}

int QavQueryTimeLimitMs() { return g_nQueryTimeoutMs > 0 ? g_nQueryTimeoutMs : QavConfiguredTimeLimitMs(); }

int QavConfiguredJobsPerAddress() { return Sizes().RunningJobsPerAddress; }

std::chrono::steady_clock::time_point QavQueryDeadline() {
    return g_queryStartTime + std::chrono::milliseconds(QavQueryTimeLimitMs());
}

}  // namespace qav
