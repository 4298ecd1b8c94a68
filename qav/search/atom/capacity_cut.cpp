/*
 * Each function writes one "Approximate:" line through QavLog for one kind of cut result, widening
 * every int64_t count to long long so that it matches its %lld.
 */
#include "qav/search/atom/capacity_cut.h"

#include "common/text/gbk_utf8.h"
#include "qav/index/base/qav_log.h"

namespace qav {

void LogCapacityCut(const char* capacity, int64_t size, const char* step, const char* items, int64_t kept,
                    int64_t leftOut) {
    QavLog("Approximate: %s %lld cut the %s at %lld %s, %lld more left out\n", capacity,
           static_cast<long long>(size), step, static_cast<long long>(kept), items,
           static_cast<long long>(leftOut));
}

void LogFreqKeysCut(const char* capacity, int64_t size, int64_t texts, int64_t hits) {
    QavLog("Approximate: %s %lld cut the frequency list at %lld texts, the %lld hits of further texts left out\n",
           capacity, static_cast<long long>(size), static_cast<long long>(texts), static_cast<long long>(hits));
}

// The unit names what the list counts, so it is printed after the size, as the items of the cut.
void LogSourceListsCut(const char* unit, int64_t size, int64_t rows) {
    // The arguments are printed in a different order from the parameters: rows first, then size,
    // then unit.
    QavLog("Approximate: the list of documents of %lld frequency rows was cut at %lld %s\n",
           static_cast<long long>(rows), static_cast<long long>(size), unit);
}

void LogAtomSearchCut(const char* capacity, int64_t size, const char* unit, int64_t searched, int64_t units,
                      int64_t hits) {
    // The unit's name is converted from GBK to UTF-8 before it goes into the log line.
    QavLog("Approximate: %s %lld cut the atom search of %s at %lld hits in %lld of its %lld units\n", capacity,
           static_cast<long long>(size), qz::Utf8OfGbk(unit).c_str(), static_cast<long long>(hits), static_cast<long long>(searched),
           static_cast<long long>(units));
}

}  // namespace qav
