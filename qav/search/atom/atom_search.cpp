#include "qav/search/atom/atom_search.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "qav/index/engine/qav_engine.h"
#include "qav/index/engine/unit_records.h"
#include "qav/search/atom/atom_query.h"
#include "qav/search/atom/atom_ret.h"
#include "qav/search/atom/capacity_cut.h"
#include "qav/search/atom/engine_views.h"
#include "qav/search/atom/record_search.h"

namespace qav {

void CAtomSearchTreadUnit::SetAtomSearchTreadUnit(CHashNode* unit, const unsigned char* unitRecords,
                                                  uint32_t unitCount, const CAtomSearchQuery* atomQuery,
                                                  UnitType unitKind, uint32_t lowIndex, uint32_t highIndex) {
    node = unit;
    records = unitRecords;
    count = unitCount;
    query = atomQuery;
    kind = unitKind;
    low = lowIndex;
    high = highIndex;
    found = 0;
    samples = nullptr;
}

void* ATomSearchThread(void* work) {
    CAtomSearchTreadUnit& unit = *static_cast<CAtomSearchTreadUnit*>(work);
    UnitMatches matches;
    if (FindUnitMatches(*unit.context, unit.records, unit.count, *unit.query, unit.kind, matches, unit.samples)) {
        unit.low = static_cast<uint32_t>(matches.low);
        unit.high = static_cast<uint32_t>(matches.high);
        unit.copied = std::move(matches.copied);
        unit.found = 1;
    }
    return nullptr;
}

namespace {

// Appends the segment of records [low, high] of a unit of this kind, or of
// the copied records when there are any; false when the result has no room
// left for it.
bool AddRange(CAtomRet& result, const unsigned char* records, UnitType kind, uint32_t low, uint32_t high,
              std::vector<unsigned char>&& copied) {
    const int width = SearchRecordWidth(kind);
    if (!copied.empty()) return result.AddCopiedSegment(std::move(copied), static_cast<uint8_t>(width));
    return result.AddSegment(records, static_cast<uint64_t>(low) * width, static_cast<int32_t>(high - low + 1),
                             static_cast<uint8_t>(width));
}

// Range searches of the loaded children, shared by the caller and the
// threads of the runner it was given, each taking the next child not yet
// taken. Every work record is written by exactly one of them; the results are
// read only after the runner returns, when all are done.
class ChildSearches {
public:
    // With its unit's samples a child's search reads a few records in full
    // at most, a microsecond or a few, while a pool thread woken for a share
    // costs the process a hundred or more of processor time; a share beyond
    // the caller's is asked for only for this many children, which take
    // longer than handing it over.
    static constexpr size_t kChildrenPerShare = 64;

    explicit ChildSearches(std::vector<CAtomSearchTreadUnit>& work) : work_(work) {}

    void Run(size_t shares, ShareRunner runShares) {
        const size_t wanted = (work_.size() + kChildrenPerShare - 1) / kChildrenPerShare;
        shares = std::min(shares, wanted);
        if (shares > 1 && runShares)
            runShares(static_cast<int>(shares), [this](int) { Drain(); });
        else
            Drain();
    }

private:
    void Drain() {
        for (size_t i = next_++; i < work_.size(); i = next_++) ATomSearchThread(&work_[i]);
    }

    std::vector<CAtomSearchTreadUnit>& work_;
    std::atomic<size_t> next_{0};
};

// The work lists of a search of children, kept by the thread for its next
// search: a tag's unit has thousands of children, and lists grown anew for
// every search cost more than the searches themselves. Emptied when the
// search ends, which drops the pins and so the uses they held.
struct ChildWork {
    std::vector<UnitRecordsPin> pins;  // each searched child stays pinned until the result holds its own use
    std::vector<CAtomSearchTreadUnit> work;
};

class KeptChildWork {
public:
    KeptChildWork() : lists_(Lists()) {}
    ~KeptChildWork() {
        lists_.work.clear();
        lists_.pins.clear();
    }
    KeptChildWork(const KeptChildWork&) = delete;
    KeptChildWork& operator=(const KeptChildWork&) = delete;

    ChildWork* operator->() { return &lists_; }

private:
    static ChildWork& Lists() {
        thread_local ChildWork lists;
        return lists;
    }
    ChildWork& lists_;
};

// The samples of a unit's records for a search that compares them with a text.
const UnitKeySamples* SamplesFor(CQAVEngine& engine, const RecordCompareContext& context,
                                 const CAtomSearchQuery& query, const CHashNode& unit, const unsigned char* records) {
    return query.pattern.empty() ? nullptr : engine.m_keySamples.For(unit, context, records);
}

bool SearchLeafUnit(CQAVEngine& engine, const RecordCompareContext& context, const CAtomSearchQuery& query,
                    CHashNode& unit, CAtomRet& result) {
    UnitRecordsPin pin;
    if (!pin.Acquire(engine, unit)) return false;
    UnitMatches matches;
    if (!FindUnitMatches(context, pin.records(), unit.count, query, unit.type, matches,
                         SamplesFor(engine, context, query, unit, pin.records())))
        return false;
    if (!AddRange(result, pin.records(), unit.type, static_cast<uint32_t>(matches.low),
                  static_cast<uint32_t>(matches.high), std::move(matches.copied)))
        LogAtomSearchCut("MaxAtomSearchRetSize", result.m_nCapacity, query.unit.c_str(), 0, 1, 0);
    result.RaiseUse(&unit);
    return true;
}

bool SearchComplexUnit(CQAVEngine& engine, const RecordCompareContext& context, const CAtomSearchQuery& query,
                       CHashNode& unit, CAtomRet& result, ShareRunner runShares) {
    const CSizeInfo& sizes = engine.m_config.m_SizeInfo;
    const size_t threads = static_cast<size_t>(std::max(1, sizes.ThreadNum_AS));
    const size_t childLimit = std::min<size_t>(unit.children().size(), std::max(0, sizes.MaxAtomSearchRetSize));
    const int64_t recordLimit = sizes.MaxUnitCount_ToSearch;

    KeptChildWork lists;
    std::vector<UnitRecordsPin>& pins = lists->pins;
    std::vector<CAtomSearchTreadUnit>& work = lists->work;
    int64_t recordsTaken = 0;
    bool loaded = true;
    size_t next = 0;  // first child not taken
    for (; next < childLimit && recordsTaken < recordLimit; ++next) {
        CHashNode* child = unit.children()[next];
        if (!child) continue;  // named by the index but not in it
        UnitRecordsPin pin;
        if (!pin.Acquire(engine, *child)) {
            loaded = false;
            break;
        }
        work.emplace_back();
        work.back().SetAtomSearchTreadUnit(child, pin.records(), child->count, &query, child->type, 0, 0);
        work.back().context = &context;
        work.back().samples = SamplesFor(engine, context, query, *child, pin.records());
        pins.push_back(std::move(pin));
        recordsTaken += child->count;
    }
    // Children are taken in batches of ThreadNum_AS: a failed load ends the
    // search with the segments of the batches before its own.
    if (!loaded) work.resize(work.size() / threads * threads);

    // A search without text takes every child's records whole: nothing is
    // compared, and more shares would only cost their hand-over.
    ChildSearches(work).Run(query.pattern.empty() ? 1 : threads, runShares);
    for (CAtomSearchTreadUnit& child : work) {
        if (!child.found) continue;
        AddRange(result, child.records, child.kind, child.low, child.high, std::move(child.copied));
        // A failed search holds only the children its segments point into.
        if (!loaded) result.RaiseUse(child.node);
    }
    if (!loaded) return false;
    result.RaiseUse(&unit);
    for (const UnitRecordsPin& pin : pins) result.RaiseUse(pin.node());
    // Children past a limit hold hits the result does not count.
    if (std::any_of(unit.children().begin() + static_cast<std::ptrdiff_t>(next), unit.children().end(),
                    [](const CHashNode* child) { return child != nullptr; })) {
        result.m_bApproximate = 1;
        const bool byCount = next >= childLimit;
        LogAtomSearchCut(byCount ? "MaxAtomSearchRetSize" : "MaxUnitCount_ToSearch",
                         byCount ? sizes.MaxAtomSearchRetSize : recordLimit, query.unit.c_str(),
                         static_cast<int64_t>(next), static_cast<int64_t>(unit.children().size()), result.TotalHits());
    }
    return true;
}

}  // namespace

bool AtomSearch(CQAVEngine& engine, const CAtomSearchQuery& query, CAtomRet& atomResult, ShareRunner runShares) {
    atomResult.SetAtomSearchQuery(query);
    atomResult.Take();
    CHashNode* unit = FindSearchUnit(engine.m_unitTable, query.unit);
    if (!unit) return false;
    const RecordCompareContext context = MakeRecordCompareContext(engine);
    if (unit->children().empty()) return SearchLeafUnit(engine, context, query, *unit, atomResult);
    return SearchComplexUnit(engine, context, query, *unit, atomResult, runShares);
}

}  // namespace qav
