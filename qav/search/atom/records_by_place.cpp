#include "qav/search/atom/records_by_place.h"

#include <cstring>
#include <utility>

#include "qav/index/format/offset_record.h"
#include "qav/index/format/offset_record_fields.h"
#include "qav/search/atom/record_walk.h"

namespace qav {

namespace {

// The room of the thread's last ordering, within kKeptPlacedRecordBytes.
std::vector<unsigned char>& KeptRoom() {
    thread_local std::vector<unsigned char> room;
    return room;
}

// Word places per record below which records are ordered: about a record
// every four cache lines of the word array.
constexpr int64_t kPlacesPerOrderedRecord = 64;

// Whether segment i holds records of a width the room keeps whole.
bool HoldsOrderedWidth(const CAtomRet& result, size_t i) {
    return result.m_SegWidth[i] == kNarrowRecordBytes || result.m_SegWidth[i] == kWideRecordBytes;
}

// Puts each record of [from, to) at the next place of its stretch in room,
// Stride bytes a record; a narrow record's byte past its own is 0, as a
// narrow record's span reads.
template <int Stride, typename StretchOf>
void PlaceRecords(const CAtomRet& result, int64_t from, int64_t to, StretchOf&& stretchOf, std::vector<size_t>& next,
                  unsigned char* room) {
    VisitRawRecordsInRange(result, from, to, [&](const unsigned char* record, uint8_t width) {
        unsigned char* place = room + next[stretchOf(record)]++ * size_t{Stride};
        if (Stride == kNarrowRecordBytes || width == Stride) {
            std::memcpy(place, record, Stride);
        } else {
            std::memcpy(place, record, kNarrowRecordBytes);
            place[kNarrowRecordBytes] = 0;
        }
        return true;
    });
}

}  // namespace

bool WorthOrderingByPlace(const CAtomRet& result, int64_t records, const RecordCompareContext& corpus) {
    for (int s = 0; s < result.m_nSegCount; ++s)
        if (SegmentHasRecords(result, static_cast<size_t>(s)) && !HoldsOrderedWidth(result, static_cast<size_t>(s)))
            return false;
    int64_t places = 0;
    for (const CorpusFile& file : corpus.files) places += file.count;
    return places * int64_t{sizeof(uint32_t)} > kWordBytesReadFastAtRandom &&
           records * kPlacesPerOrderedRecord >= places;
}

RecordsByAnchorPlace::RecordsByAnchorPlace(const CAtomRet& result, const RecordCompareContext& corpus, int64_t from,
                                           int64_t to)
    : m_records(std::move(KeptRoom())), m_stride(kNarrowRecordBytes) {
    for (int s = 0; s < result.m_nSegCount; ++s) {
        const size_t i = static_cast<size_t>(s);
        if (SegmentHasRecords(result, i) && result.m_SegWidth[i] == kWideRecordBytes) m_stride = kWideRecordBytes;
    }
    // The stretches of the files, numbered one file after another.
    std::vector<size_t> firstStretch(corpus.files.size() + 1, 0);
    for (size_t f = 0; f < corpus.files.size(); ++f)
        firstStretch[f + 1] = firstStretch[f] + (size_t{corpus.files[f].count} >> kAnchorStretchBits) + 1;
    const size_t stretches = firstStretch.back() + 1;
    // The stretch of a record; an anchor outside the files (a record the
    // walk then passes by) goes with the last.
    auto stretchOf = [&](const unsigned char* record) {
        const uint8_t fileNo = GetFileNo(record);
        const int64_t anchor = int64_t{GetOffset(record)} + GetPOS(record);
        if (fileNo >= corpus.files.size() || anchor < 0 || anchor >= int64_t{corpus.files[fileNo].count})
            return stretches - 1;
        return firstStretch[fileNo] + (static_cast<size_t>(anchor) >> kAnchorStretchBits);
    };
    // A counting sort: the records of each stretch, then where each
    // stretch's records begin, then the records put in their places.
    std::vector<size_t> begin(stretches + 1, 0);
    VisitRawRecordsInRange(result, from, to, [&](const unsigned char* record, uint8_t) {
        ++begin[stretchOf(record) + 1];
        return true;
    });
    for (size_t s = 1; s <= stretches; ++s) begin[s] += begin[s - 1];
    const size_t bytes = begin[stretches] * static_cast<size_t>(m_stride);
    // Growing the kept room would copy its records, all to be written over.
    if (m_records.capacity() < bytes) std::vector<unsigned char>().swap(m_records);
    m_records.resize(bytes);
    if (m_stride == kNarrowRecordBytes)
        PlaceRecords<kNarrowRecordBytes>(result, from, to, stretchOf, begin, m_records.data());
    else
        PlaceRecords<kWideRecordBytes>(result, from, to, stretchOf, begin, m_records.data());
}

RecordsByAnchorPlace::~RecordsByAnchorPlace() {
    // The records stay: every one is written over, and a resize to as many
    // fills none in.
    if (m_records.capacity() <= kKeptPlacedRecordBytes) KeptRoom() = std::move(m_records);
}

}  // namespace qav
