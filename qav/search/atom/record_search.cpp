#include "qav/search/atom/record_search.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/platform/prefetch.h"
#include "qav/search/atom/atom_query.h"
#include "qav/index/engine/unit_key_samples.h"

namespace qav {

namespace {

// The comparison of one unit's records with one query (1 outside [lo, hi]
// and for a record without a full context); the query's context text is made
// once for each way a context runs.
class RecordProbe {
public:
    RecordProbe(const RecordCompareContext& ctx, const unsigned char* records, std::string_view text,
                const uint32_t* ids, int n, UnitType kind, int64_t lo, int64_t hi)
        : ctx_(ctx), records_(records), text_(text), ids_(ids), n_(n), kind_(kind), lo_(lo), hi_(hi) {}

    int operator()(int64_t index) const {
        if (index < lo_ || index > hi_) return 1;
        if (const Known* known = Recalled(index)) return known->cmp;
        return Remember(index, ComparedInFull(index).value_or(1));
    }

    // The comparison of sampled record `slot` from its beginning, or in full
    // where the beginning does not decide it.
    int Sampled(const UnitKeySamples& samples, size_t slot) const {
        const int64_t index = static_cast<int64_t>(slot) * samples.step();
        if (const Known* known = Recalled(index)) return known->cmp;
        const std::optional<int> cmp = samples.Compare(slot, KeyOf(samples.Leftward(slot)));
        return cmp ? Remember(index, *cmp) : (*this)(index);
    }

    // Asks the processor for the first context word of records [from, to],
    // which a bisection of them then reads without a wait on memory each.
    void PrefetchContexts(int64_t from, int64_t to) const {
        for (int64_t index = std::max(from, lo_); index <= std::min(to, hi_); ++index) {
            RecordContextStart start;
            if (GetRecordContextStart(ctx_, records_ + index * SearchRecordWidth(kind_), kind_, start))
                qz::PrefetchForRead(start.file->words + start.start);
        }
    }

    // Whether the records at the ends of [lo, hi], where compared in full,
    // lie on one side of the query: the first after it or the last before.
    // In records kept in the comparisons' order no record then matches.
    bool EndsMissTheQuery() const {
        const std::optional<int> first = ComparedInFull(lo_);
        if (first && *first > 0) return true;
        const std::optional<int> last = ComparedInFull(hi_);
        return last && *last < 0;
    }

    // The query's context text for contexts that run this way, made when
    // first asked for.
    const std::string& KeyOf(bool leftward) const {
        std::optional<std::string>& key = keys_[leftward ? 1 : 0];
        if (!key) key = QueryContextKey(ctx_, text_, ids_, n_, leftward);
        return *key;
    }

private:
    // The last comparisons made: a bisection ends at a record it compared
    // on its way, which the check of its match then need not read again.
    struct Known {
        int64_t index = -1;
        int cmp = 0;
    };
    const Known* Recalled(int64_t index) const {
        for (const Known& known : known_)
            if (known.index == index) return &known;
        return nullptr;
    }
    int Remember(int64_t index, int cmp) const {
        known_[nextKnown_++ % known_.size()] = {index, cmp};
        return cmp;
    }

    // The comparison of a record with the query; none for a record without
    // a full context.
    std::optional<int> ComparedInFull(int64_t index) const {
        RecordContextStart start;
        if (!GetRecordContextStart(ctx_, records_ + index * SearchRecordWidth(kind_), kind_, start))
            return std::nullopt;
        return CompareWithQueryKey(ctx_, *start.file, start.start, start.leftward, KeyOf(start.leftward));
    }

    const RecordCompareContext& ctx_;
    const unsigned char* records_;
    std::string_view text_;
    const uint32_t* ids_;
    int n_;
    UnitType kind_;
    int64_t lo_;
    int64_t hi_;
    mutable std::optional<std::string> keys_[2];  // rightward, leftward
    mutable std::array<Known, 16> known_{};
    mutable size_t nextKnown_ = 0;
};

}  // namespace

bool CmpFunc(const RecordCompareContext& ctx, const unsigned char* records, int64_t index,
             std::string_view queryText, const uint32_t* ids, int n, UnitType kind, int& cmp, int64_t lo,
             int64_t hi) {
    if (index < lo || index > hi) return false;
    cmp = RecordProbe(ctx, records, queryText, ids, n, kind, lo, hi)(index);
    return true;
}

namespace {

// First index in [from, to] whose record does not sort before the query
// (to + 1 when all do).
template <typename Probe>
int64_t FirstNotBefore(const Probe& probe, int64_t from, int64_t to) {
    int64_t left = from;
    int64_t right = to + 1;
    while (left < right) {
        const int64_t middle = left + (right - left) / 2;
        if (probe(middle) < 0)
            left = middle + 1;
        else
            right = middle;
    }
    return left;
}

// First index in [from, to] whose record sorts after the query.
template <typename Probe>
int64_t FirstAfter(const Probe& probe, int64_t from, int64_t to) {
    int64_t left = from;
    int64_t right = to + 1;
    while (left < right) {
        const int64_t middle = left + (right - left) / 2;
        if (probe(middle) <= 0)
            left = middle + 1;
        else
            right = middle;
    }
    return left;
}

// FirstNotBefore (FirstAfter when after) over all count records of a unit in
// the comparisons' order: the samples give the stretch between two sampled
// records that holds the boundary, which a bisection of its records ends.
// None when the samples show that no record of the unit matches: most units
// searched for a word hold none, and would read a record in full at every
// step of that bisection only to find so.
std::optional<int64_t> SampledBound(const RecordProbe& probe, const UnitKeySamples& samples, int64_t count,
                                    bool after) {
    size_t left = 0;
    size_t right = samples.size();
    while (left < right) {
        const size_t middle = left + (right - left) / 2;
        const int cmp = probe.Sampled(samples, middle);
        if (after ? cmp <= 0 : cmp < 0)
            left = middle + 1;
        else
            right = middle;
    }
    // Sampled record left is the first on the boundary's far side, and
    // the one before it the last on its near side: any match lies between
    // them, or is one of them.
    if (left > 0 && samples.StretchMisses(left, probe.KeyOf(samples.Leftward(left - 1)))) return std::nullopt;
    const int64_t step = samples.step();
    const int64_t from = left == 0 ? 0 : static_cast<int64_t>(left - 1) * step + 1;
    const int64_t to = left == samples.size() ? count - 1 : static_cast<int64_t>(left) * step - 1;
    probe.PrefetchContexts(from, to);
    return after ? FirstAfter(probe, from, to) : FirstNotBefore(probe, from, to);
}

// Sampled scan for a query whose records are not in order: probe every
// step-th record, then widen around the first match, tolerating up to step
// consecutive misses on each side.
bool ScanForRange(const RecordProbe& probe, int64_t count, int64_t& low, int64_t& high) {
    const int64_t step = count <= 100 ? 1 : count <= 10000 ? 2 : count / 500;
    int64_t found = -1;
    for (int64_t i = 0; i < count; i += step) {
        if (probe(i) == 0) {
            found = i;
            break;
        }
    }
    if (found < 0) return false;
    low = high = found;
    int64_t misses = 0;
    for (int64_t i = found - 1; i >= 0; --i) {
        if (probe(i) == 0) {
            low = i;
            misses = 0;
        } else if (misses >= step) {
            break;
        } else {
            ++misses;
        }
    }
    misses = 0;
    for (int64_t i = found + 1; i < count; ++i) {
        if (probe(i) == 0) {
            high = i;
            misses = 0;
        } else if (misses >= step) {
            break;
        } else {
            ++misses;
        }
    }
    return true;
}

}  // namespace

namespace {

// The first and the last record of [lo, hi] that match the probe's query,
// found by bisection; false when the one found does not match. Samples, for
// [lo, hi] the unit's whole records, let the bisection compare fewer in full.
bool LowIn(const RecordProbe& probe, int64_t lo, int64_t hi, int64_t& low,
           const UnitKeySamples* samples = nullptr) {
    const std::optional<int64_t> index =
        samples ? SampledBound(probe, *samples, hi + 1, false) : FirstNotBefore(probe, lo, hi);
    if (!index || *index > hi || probe(*index) != 0) return false;
    low = *index;
    return true;
}

bool HighIn(const RecordProbe& probe, int64_t lo, int64_t hi, int64_t& high,
            const UnitKeySamples* samples = nullptr) {
    const std::optional<int64_t> after =
        samples ? SampledBound(probe, *samples, hi + 1, true) : FirstAfter(probe, lo, hi);
    if (!after || *after - 1 < lo || probe(*after - 1) != 0) return false;
    high = *after - 1;
    return true;
}

}  // namespace

bool bSearchLow(const RecordCompareContext& ctx, const unsigned char* records, int64_t lo, int64_t hi,
                std::string_view queryText, const uint32_t* ids, int n, UnitType kind, int64_t& low) {
    low = 0;
    if (queryText.empty()) {
        low = lo;
        return true;
    }
    if (lo > hi) return false;
    return LowIn(RecordProbe{ctx, records, queryText, ids, n, kind, lo, hi}, lo, hi, low);
}

bool bSearchHigh(const RecordCompareContext& ctx, const unsigned char* records, int64_t lo, int64_t hi,
                 std::string_view queryText, const uint32_t* ids, int n, UnitType kind, int64_t& high) {
    high = 0;
    if (queryText.empty()) {
        high = hi;
        return true;
    }
    if (lo > hi) return false;
    return HighIn(RecordProbe{ctx, records, queryText, ids, n, kind, lo, hi}, lo, hi, high);
}

bool GetLowHigh(const RecordCompareContext& ctx, const unsigned char* records, int64_t count,
                const CAtomSearchQuery& query, UnitType kind, int64_t& low, int64_t& high,
                const UnitKeySamples* samples) {
    if (count <= 0) return false;
    const std::string_view text = query.pattern;
    const uint32_t* ids = query.ids.data();
    const int n = query.idCount();
    if (text.empty()) {
        low = 0;
        high = count - 1;
        return true;
    }
    // One probe for every bisection: the query's key is made once.
    const RecordProbe probe{ctx, records, text, ids, n, kind, 0, count - 1};
    // Most children of a partial form or chunks of a unit hold no match of
    // a query; two comparisons tell so where a bisection takes dozens.
    low = 0;
    high = 0;
    // With samples the bisections tell so reading as few.
    if (ctx.recordsInQueryOrder && !samples && probe.EndsMissTheQuery()) return false;
    const bool lowFound = LowIn(probe, 0, count - 1, low, samples);
    // In that order the first record not before the query is the first
    // match, if there is one.
    if (!lowFound && ctx.recordsInQueryOrder) return false;
    const bool highFound = HighIn(probe, 0, count - 1, high, samples);
    if (lowFound && highFound) return true;

    if (highFound) {
        // Smallest matching index in [0, high]; a miss moves to the right.
        int64_t left = 0;
        int64_t right = high;
        while (left < right) {
            const int64_t middle = left + (right - left) / 2;
            if (probe(middle) == 0)
                right = middle;
            else
                left = middle + 1;
        }
        low = left;
        return true;
    }
    if (lowFound) {
        // Largest matching index in [low, count - 1]; a miss moves to the left.
        int64_t left = low;
        int64_t right = count - 1;
        while (left < right) {
            const int64_t middle = left + (right - left + 1) / 2;
            if (probe(middle) == 0)
                left = middle;
            else
                right = middle - 1;
        }
        high = left;
        return true;
    }
    // Records in the comparisons' order hold no match that both bisections
    // missed; the scan is for records out of that order.
    if (ctx.recordsInQueryOrder) return false;
    return ScanForRange(probe, count, low, high);
}

namespace {

bool IsLeftwardKind(UnitType kind) { return kind == UNIT_POS_L || kind == UNIT_ML; }

// The comparison of a unit's records with a context key: by the text of the
// words they are sorted by, or by as much of their context as the key needs.
// A record without a full context compares as 1.
class KeyProbe {
public:
    KeyProbe(const RecordCompareContext& ctx, const unsigned char* records, UnitType kind, std::string_view key,
             bool whole)
        : ctx_(ctx), records_(records), kind_(kind), key_(key), whole_(whole) {}

    int operator()(int64_t index) const {
        RecordContextStart start;
        if (!GetRecordContextStart(ctx_, records_ + index * SearchRecordWidth(kind_), kind_, start)) return 1;
        return whole_ ? CompareWholeWithQueryKey(ctx_, *start.file, start.start, start.leftward, key_)
                      : CompareWithQueryKey(ctx_, *start.file, start.start, start.leftward, key_);
    }

private:
    const RecordCompareContext& ctx_;
    const unsigned char* records_;
    UnitType kind_;
    std::string_view key_;
    bool whole_;
};

// Index ranges [first, end) of the records whose sorted words' text is a
// proper beginning of key, in the unit's order. A sorted text is at least
// one byte a word, so only beginnings from sortCompWordLen bytes on are
// tried. The records whose text begins with a beginning form one run, in
// which those whose text is that beginning itself come first; the run of
// the next longer beginning lies in the rest of it.
std::vector<std::pair<int64_t, int64_t>> ShortTextRuns(const RecordCompareContext& ctx, const unsigned char* records,
                                                       int64_t count, UnitType kind, const std::string& key) {
    std::vector<std::pair<int64_t, int64_t>> runs;
    int64_t from = 0;
    int64_t to = count - 1;
    std::string beginning;
    for (size_t length = static_cast<size_t>(std::max(ctx.sortCompWordLen, 1)); length < key.size(); ++length) {
        beginning.assign(key, 0, length);
        const KeyProbe begins(ctx, records, kind, beginning, false);
        const int64_t first = FirstNotBefore(begins, from, to);
        const int64_t last = FirstAfter(begins, first, to) - 1;
        if (first > last) break;
        // Word texts hold no zero byte: a text that is the beginning itself
        // sorts before the beginning followed by one, a longer one after it.
        beginning.push_back('\0');
        const int64_t longer = FirstNotBefore(KeyProbe(ctx, records, kind, beginning, false), first, last);
        if (longer > first) runs.emplace_back(first, longer);
        from = longer;
        to = last;
        if (from > to) break;
    }
    return runs;
}

}  // namespace

int64_t UnitMatches::Count(UnitType kind) const {
    if (!copied.empty()) return static_cast<int64_t>(copied.size()) / SearchRecordWidth(kind);
    return high - low + 1;
}

bool FindUnitMatches(const RecordCompareContext& ctx, const unsigned char* records, int64_t count,
                     const CAtomSearchQuery& query, UnitType kind, UnitMatches& out, const UnitKeySamples* samples) {
    out = UnitMatches();
    const bool inRange = GetLowHigh(ctx, records, count, query, kind, out.low, out.high, samples);
    if (query.pattern.empty() || static_cast<int64_t>(query.pattern.size()) <= ctx.sortCompWordLen ||
        (kind != UNIT_POS_L && kind != UNIT_POS_R && kind != UNIT_ML))
        return inRange;
    const std::string key =
        QueryContextKey(ctx, query.pattern, query.ids.data(), query.idCount(), IsLeftwardKind(kind));
    const KeyProbe whole(ctx, records, kind, key, true);
    std::vector<int64_t> matches;
    for (const auto& [first, end] : ShortTextRuns(ctx, records, count, kind, key))
        for (int64_t i = first; i < end; ++i)
            if (whole(i) == 0) matches.push_back(i);
    if (matches.empty()) return inRange;
    if (inRange)
        for (int64_t i = out.low; i <= out.high; ++i) matches.push_back(i);
    const int64_t width = SearchRecordWidth(kind);
    if (matches.back() - matches.front() + 1 == static_cast<int64_t>(matches.size())) {
        out.low = matches.front();
        out.high = matches.back();
        return true;
    }
    out.copied.reserve(matches.size() * static_cast<size_t>(width));
    for (const int64_t i : matches) out.copied.insert(out.copied.end(), records + i * width, records + (i + 1) * width);
    return true;
}

}  // namespace qav
