/*
 * Builds a filing in passes over a search's records: a first walk counts, per share and sort
 * block, the records whose sentence CorpusPlaces can number; PlaceCountsByShare turns the counts
 * into slots; a second walk writes each record's number, word index, clause, place in its sort
 * block and, where needed, span; GroupByBlock then splits each sort block into finer blocks with
 * start offsets. Finished filings are kept per search and generation by g_keptFilings.
 */
#include "qav/search/merge/sentence_records.h"

#include <atomic>

#include "qav/index/format/offset_record_fields.h"
#include "qav/search/atom/record_walk.h"
#include "qav/search/filter/query_time.h"
#include "qav/search/merge/kept_searches.h"
#include "qav/search/merge/parallel_shares.h"

namespace qav {

bool SentenceRecords::Fill(const CAtomRet& atom, const RecordCompareContext& corpus, bool& cut) {
    cut = false;
    const int64_t records = CountSegmentRecords(atom);
    // Record numbers are uint32_t, so a larger search cannot be numbered.
    if (records > int64_t{UINT32_MAX}) return false;
    const uint64_t places = m_places.Reset(corpus);
    // One block beyond places >> kSortBlockShift: 600 places give 600 >> 8 = 2, hence 3 blocks.
    const size_t blocks = static_cast<size_t>(places >> kSortBlockShift) + 1;

    // A counting sort by block: each share counts the records of its own
    // range per block, then files them behind those of the shares before it,
    // so that a block's numbers ascend.
    const int shares = records >= kSharedPassFrom ? PassShares() : 1;
    // Ten records over 3 shares start at 0, 3 and 6, the last ending at 10.
    auto rangeStart = [&](int share) { return records * share / shares; };
    std::vector<std::vector<uint32_t>> next(static_cast<size_t>(shares), std::vector<uint32_t>(blocks, 0));
    std::atomic<bool> timedOut{false};
    // Calls file(share's slot of the block, place, number, record, width) for
    // every record of the share within the files, until the query time runs
    // out.
    auto walk = [&](int share, auto&& file) {
        QueryTimeCheck clock;
        // Starting at the share's first record keeps numbers the same whatever the number of
        // shares.
        uint32_t number = static_cast<uint32_t>(rangeStart(share));
        std::vector<uint32_t>& slots = next[static_cast<size_t>(share)];
        VisitRawRecordsInRange(atom, rangeStart(share), rangeStart(share + 1),
                               [&](const unsigned char* record, uint8_t width) {
                                   // A share that runs out of time stops its own walk and flags
                                   // the others' result through the shared atomic.
                                   if (clock.Step()) {
                                       timedOut = true;
                                       return false;
                                   }
                                   uint64_t place = 0;
                                   // A record outside the corpus's files is skipped but still
                                   // takes a number below.
                                   if (m_places.NumberOf(GetFileNo(record), GetOffset(record), place))
                                       file(slots[static_cast<size_t>(place >> kSortBlockShift)], place, number,
                                            record, width);
                                   ++number;
                                   return true;
                               });
    };
    RunShares(shares, [&](int share) {
        walk(share, [](uint32_t& slot, uint64_t, uint32_t, const unsigned char*, uint8_t) { ++slot; });
    });
    if (timedOut) {
        cut = true;
        return false;
    }

    std::vector<uint32_t> sortStart;
    // next[share][block] now holds where that share's first record of the block goes, so the
    // second walk fills each block share by share and its numbers ascend.
    PlaceCountsByShare(next, blocks, sortStart);
    m_numbers.resize(sortStart[blocks]);
    m_entries.resize(sortStart[blocks]);
    bool spans = false;
    // Spans are kept only when some segment with records has width 9 or more, the width at which a
    // record's distance is read; otherwise look-ups give span 0.
    for (size_t s = 0; s < static_cast<size_t>(atom.m_nSegCount); ++s)
        spans = spans || (SegmentHasRecords(atom, s) && atom.m_SegWidth[s] >= 9);
    m_spans.assign(spans ? sortStart[blocks] : 0, 0);
    RunShares(shares, [&](int share) {
        walk(share, [&](uint32_t& slot, uint64_t place, uint32_t number, const unsigned char* record,
                         uint8_t width) {
            m_numbers[slot] = number;
            m_entries[slot] = {GetPOS(record), GetClauseNo(record), static_cast<uint8_t>(place & kInBlockMask)};
            if (width >= 9) m_spans[slot] = GetDist(record);
            ++slot;
        });
    });
    if (timedOut) {
        cut = true;
        return false;
    }
    // One start per fine block (8 per sort block) plus a final entry holding the total; each share
    // writes the starts of its own sort blocks alone.
    m_start.assign(blocks * kBlocksPerSortBlock + 1, 0);
    m_start[blocks * kBlocksPerSortBlock] = sortStart[blocks];
    RunShares(shares, [&](int share) {
        GroupCopies copies;
        const size_t to = blocks * static_cast<size_t>(share + 1) / static_cast<size_t>(shares);
        for (size_t block = blocks * static_cast<size_t>(share) / static_cast<size_t>(shares); block < to; ++block)
            GroupByBlock(block, sortStart, copies);
    });
    return true;
}

void SentenceRecords::GroupByBlock(size_t block, const std::vector<uint32_t>& sortStart, GroupCopies& copies) {
    const uint32_t first = sortStart[block];
    const uint32_t end = sortStart[block + 1];
    uint32_t* starts = &m_start[block * kBlocksPerSortBlock];
    uint32_t counts[kBlocksPerSortBlock] = {};
    // A place in block of 70 falls in fine block 70 >> 5 = 2.
    for (uint32_t at = first; at < end; ++at) ++counts[m_entries[at].placeInBlock >> kBlockShift];
    uint32_t placed = first;
    for (size_t b = 0; b < kBlocksPerSortBlock; ++b) {
        starts[b] = placed;
        placed += counts[b];
        // counts[b] becomes the next free slot of fine block b.
        counts[b] = starts[b];
    }
    // A sort block holds some dozens of entries: copies of them are cheap.
    copies.numbers.assign(m_numbers.begin() + first, m_numbers.begin() + end);
    copies.entries.assign(m_entries.begin() + first, m_entries.begin() + end);
    if (!m_spans.empty()) copies.spans.assign(m_spans.begin() + first, m_spans.begin() + end);
    // Reading the copies in order keeps each fine block's numbers ascending.
    for (size_t i = 0; i < copies.entries.size(); ++i) {
        const uint32_t to = counts[copies.entries[i].placeInBlock >> kBlockShift]++;
        m_numbers[to] = copies.numbers[i];
        m_entries[to] = copies.entries[i];
        if (!m_spans.empty()) m_spans[to] = copies.spans[i];
    }
}

namespace {

KeptSearches<SentenceRecords> g_keptFilings(kSharedSentenceRecordsBytes);

}  // namespace

std::shared_ptr<const SentenceRecords> SentenceRecordsOf(const CAtomRet& atom, const RecordCompareContext& corpus,
                                                         uint64_t generation, bool& cut) {
    const std::shared_ptr<const SentenceRecords> filing =
        g_keptFilings.Of(atom, generation, cut,
                         [&](SentenceRecords& records, bool& fillCut) { return records.Fill(atom, corpus, fillCut); });
    // A cut fill gives null whatever was kept.
    return cut ? nullptr : filing;
}

void DropKeptSentenceRecords() { g_keptFilings.Drop(); }

}  // namespace qav
