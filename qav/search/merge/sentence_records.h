// The records of a search filed by the sentence they lie in. A join whose
// other side holds fewer hits than the search holds records can so take the
// records of each hit's sentence alone, in the order a walk of all the
// records meets them, instead of walking millions of records (a frequent
// tag's) and laying out the hits of those in the other side's sentences.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/platform/huge_pages.h"
#include "common/platform/prefetch.h"
#include "qav/index/format/record_compare.h"
#include "qav/search/atom/atom_ret.h"
#include "qav/search/atom/make_ret_info.h"
#include "qav/search/merge/corpus_places.h"

namespace qav {

class SentenceRecords {
public:
    // Numbers the records of atom in the order of CountSegmentRecords and
    // files each by its sentence (data file and sentence position), on
    // worker threads when they are many; a record whose sentence lies
    // outside the corpus's files is not filed. False when the search has
    // more records than a number holds, or when the query time ran out
    // (cut is then set).
    bool Fill(const CAtomRet& atom, const RecordCompareContext& corpus, bool& cut);

    // Appends the numbers of the records of the sentence at `position` of
    // data file fileNo, ascending; false for a sentence outside the files.
    bool AddRecordsOf(uint8_t fileNo, uint32_t position, std::vector<uint32_t>& numbers) const {
        uint64_t place = 0;
        if (!m_places.NumberOf(fileNo, position, place)) return false;
        const uint64_t block = place >> kBlockShift;
        const auto inBlock = static_cast<uint8_t>(place & kInBlockMask);
        for (uint32_t at = m_start[block]; at < m_start[block + 1]; ++at)
            if (m_entries[at].placeInBlock == inBlock) numbers.push_back(m_numbers[at]);
        return true;
    }
    // Calls visit(record) for the records of the sentence at `position` of
    // data file fileNo, the last numbered first (as a join's gathered hits of
    // a sentence are visited); false for a sentence outside the files.
    // Inline: a join calls it for every hit of its other side.
    template <typename Visit>
    bool ForEachRecordOf(uint8_t fileNo, uint32_t position, Visit&& visit) const {
        uint64_t place = 0;
        if (!m_places.NumberOf(fileNo, position, place)) return false;
        const uint64_t block = place >> kBlockShift;
        const auto inBlock = static_cast<uint8_t>(place & kInBlockMask);
        OffsetRecordInfo record;
        record.fileNo = fileNo;
        record.position = position;
        for (uint32_t at = m_start[block + 1]; at > m_start[block];) {
            const Entry& entry = m_entries[--at];
            if (entry.placeInBlock != inBlock) continue;
            record.wordIndex = entry.wordIndex;
            record.clause = entry.clause;
            record.span = m_spans.empty() ? 0 : m_spans[at];
            visit(record);
        }
        return true;
    }
    // Asks the processor for where the entries of a sentence's block begin,
    // which ForEachRecordOf reads first.
    void Prefetch(uint8_t fileNo, uint32_t position) const {
        uint64_t place = 0;
        if (m_places.NumberOf(fileNo, position, place)) qz::PrefetchForRead(&m_start[place >> kBlockShift]);
    }
    // Once that is at hand (after Prefetch): asks for the block's entries,
    // a few cache lines for a frequent tag.
    void PrefetchEntries(uint8_t fileNo, uint32_t position) const {
        uint64_t place = 0;
        if (!m_places.NumberOf(fileNo, position, place)) return;
        const uint64_t block = place >> kBlockShift;
        const Entry* first = m_entries.data() + m_start[block];
        const Entry* end = m_entries.data() + m_start[block + 1];
        for (int line = 0; line < kPrefetchedLines && first < end; ++line, first += kEntriesPerLine)
            qz::PrefetchForRead(first);
    }
    // Bytes the filing holds.
    size_t Bytes() const {
        return m_start.size() * sizeof(uint32_t) + m_numbers.size() * sizeof(uint32_t) +
               m_entries.size() * sizeof(Entry) + m_spans.size();
    }

private:
    // Word places per block (as a shift): a look-up reads the entries of one
    // block, a few for a frequent tag, in a cache line or two: in a large
    // corpus each further line read per hit waited for memory.
    static constexpr int kBlockShift = 5;
    // Word places per block of the filing's counting sort, whose counters
    // per block stay in the nearer caches; a place within such a block fits
    // a byte, which an entry keeps.
    static constexpr int kSortBlockShift = 8;
    static constexpr uint64_t kInBlockMask = (uint64_t{1} << kSortBlockShift) - 1;
    static constexpr size_t kBlocksPerSortBlock = size_t{1} << (kSortBlockShift - kBlockShift);

    // A record beyond its sentence, and its sentence's place within the
    // sort block: a look-up reads the block's entries side by side.
    struct Entry {
        int16_t wordIndex;
        uint8_t clause;
        uint8_t placeInBlock;
    };
    static constexpr int kEntriesPerLine = 64 / sizeof(Entry);
    static constexpr int kPrefetchedLines = 4;

    // Read at random by every join of the search, made once: on huge pages,
    // where each look-up in a large corpus's filing would also miss the
    // processor's table of address translations.
    template <typename T>
    using KeptArray = std::vector<T, qz::HugePageAllocator<T>>;

    // The entries of a sort block as they were, while GroupByBlock moves them.
    struct GroupCopies {
        std::vector<uint32_t> numbers;
        std::vector<Entry> entries;
        std::vector<uint8_t> spans;
    };
    // Regroups the entries of sort block `block` (of those that sortStart
    // gives) by block, each block's in the order they had, and sets the
    // blocks' starts.
    void GroupByBlock(size_t block, const std::vector<uint32_t>& sortStart, GroupCopies& copies);

    CorpusPlaces m_places;
    KeptArray<uint32_t> m_start;    // per block: its first entry; one more entry ends the last
    KeptArray<uint32_t> m_numbers;  // record numbers, by block, ascending within a block
    KeptArray<Entry> m_entries;     // beside each number: its record
    KeptArray<uint8_t> m_spans;     // beside each: its record's span; none when no record has one
};

// The filing of atom, a complete search, for a join: kept per loaded index
// (generation, the engine's offset file generation, above 0) and search as
// TagPlacesOf keeps tag places, within kSharedSentenceRecordsBytes. Null when
// the search cannot be taken or the query time ran out (cut).
constexpr size_t kSharedSentenceRecordsBytes = size_t{128} << 20;
std::shared_ptr<const SentenceRecords> SentenceRecordsOf(const CAtomRet& atom, const RecordCompareContext& corpus,
                                                         uint64_t generation, bool& cut);
// Gives back the memory of the filings kept.
void DropKeptSentenceRecords();

}  // namespace qav
