// Offset records in the order of the corpus places their anchors lie at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qav/index/format/record_compare.h"
#include "qav/search/atom/atom_ret.h"
#include "qav/search/atom/make_ret_info.h"

namespace qav {

// Words of a stretch of the corpus (see RecordsByAnchorPlace): a stretch's
// words fit the processor's larger caches, and the number of stretches
// stays small enough that putting the records in order writes to few places
// at a time.
constexpr int kAnchorStretchBits = 16;

// Bytes of ordered records whose room a thread keeps for its next ordering:
// fresh memory costs a page fault for every page first written, which for a
// frequent word costs as much as the walk over its records.
constexpr size_t kKeptPlacedRecordBytes = size_t{64} << 20;

// Word bytes of a corpus up to which a walk reads its words at random
// about as fast as in order: there the ordering of RecordsByAnchorPlace is
// work on top. A count of a frequent word took 12 % longer ordered on a
// corpus of 14 million words, 15 % less on one of 69 million.
constexpr int64_t kWordBytesReadFastAtRandom = int64_t{128} << 20;

// Whether ordering a result of this many records by RecordsByAnchorPlace
// pays: the corpus is larger than kWordBytesReadFastAtRandom, and the
// records lie dense enough in it (where a stretch holds few records, each
// still waits for its own words). Only records of 8 or 9 bytes are ordered.
bool WorthOrderingByPlace(const CAtomRet& result, int64_t records, const RecordCompareContext& corpus);

// The records [from, to) of an atom result (in CountSegmentRecords' order)
// by the place of their anchors in the corpus: file by file, and within a
// file by stretches of 2^kAnchorStretchBits words, in the result's order
// within a stretch. Records come by the text next to their anchors, which
// lies anywhere in the corpus; a walk that reads the words at each record's
// anchor so reads the word arrays forward, and a stretch's words stay in the
// cache while its records are taken. Only for walks whose answer does not
// depend on the order of the records, such as counts, and for records of 8
// or 9 bytes (WorthOrderingByPlace). Not to be moved: it gives its room back
// to the thread that made it.
class RecordsByAnchorPlace {
public:
    // Throws std::bad_alloc when there is no memory for the records.
    RecordsByAnchorPlace(const CAtomRet& result, const RecordCompareContext& corpus, int64_t from, int64_t to);
    ~RecordsByAnchorPlace();
    RecordsByAnchorPlace(const RecordsByAnchorPlace&) = delete;
    RecordsByAnchorPlace& operator=(const RecordsByAnchorPlace&) = delete;

    size_t size() const { return m_records.size() / static_cast<size_t>(m_stride); }

    // Calls stopAfter(records, count) for the records in order, in batches
    // of at most Batch decoded records, until it returns true; returns
    // whether it did.
    template <int Batch, typename StopAfter>
    bool ForEachBatch(StopAfter&& stopAfter) const {
        OffsetRecordInfo batch[Batch];
        const unsigned char* record = m_records.data();
        for (size_t left = size(); left > 0;) {
            const size_t count = left < size_t{Batch} ? left : size_t{Batch};
            for (size_t i = 0; i < count; ++i, record += m_stride) batch[i] = ReadOffsetRecord(record, m_stride);
            left -= count;
            if (stopAfter(static_cast<const OffsetRecordInfo*>(batch), count)) return true;
        }
        return false;
    }

private:
    // The records as they lie in the index, each in m_stride bytes: the
    // room is written once and read once, and a decoded record would take
    // half as many bytes again.
    std::vector<unsigned char> m_records;
    int m_stride;
};

}  // namespace qav
