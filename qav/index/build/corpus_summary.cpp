/*
 * Writes one log line from a CorpusSummary, giving as the dropped total the sum of too-long lines
 * and lines with a zero byte.
 */
#include "qav/index/build/corpus_summary.h"

#include "qav/index/base/qav_log.h"

namespace qav {

void LogCorpusSummary(const CorpusSummary& s) {
    // Every 64-bit count is cast to long long so that it matches its %lld conversion, whatever
    // type int64_t is.
    QavLog("Corpus summary: %d of %d listed file(s) read, %lld line(s), %lld dropped (%lld too long, %lld with a "
           "zero byte)\n",
           s.readFiles, s.listedFiles, static_cast<long long>(s.lines), static_cast<long long>(s.tooLong + s.withNul),
           static_cast<long long>(s.tooLong), static_cast<long long>(s.withNul));
}

}  // namespace qav
