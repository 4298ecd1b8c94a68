/*
 * Sorts the records of units that sit next to each other in the unit list and in one offset file
 * as a single batch. Add collects the units. Fits admits a unit only when its list index follows
 * the run's last one and it lies in the same file. Sort reads one byte span covering all their
 * regions, either from the region parts or with a positioned read. It then runs SortWork on each
 * unit's records in that span and writes the whole span back with one positioned write.
 */
#include "qav/index/build/small_unit_run.h"

#include <memory>

#include "common/platform/positioned_io.h"
#include "common/text/gbk_utf8.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/format/offset_record.h"

namespace qav {

namespace {

// End of the unit's written records. For example, offset 1000 with 3 records 12 bytes wide ends at
// 1036.
int64_t RegionEnd(const CWord& unit, uint32_t written) {
    return unit.offset + static_cast<int64_t>(uint64_t{written} * OffsetRecordWidth(unit.type));
}

}  // namespace

int64_t SmallUnitRun::SpanEnd() const { return RegionEnd(*units_.back().unit, units_.back().written); }

// An empty run takes any unit. Otherwise, with first_index_ 40 and 3 units, only list index 43 in
// the same file fits.
bool SmallUnitRun::Fits(size_t listIndex, std::FILE* file) const {
    return units_.empty() || (file == file_ && listIndex == first_index_ + units_.size());
}

void SmallUnitRun::Add(const CWord& unit, size_t listIndex, uint32_t written, std::FILE* file, uint32_t chunkLimit) {
    if (units_.empty()) first_index_ = listIndex;
    file_ = file;
    chunk_limit_ = chunkLimit;
    units_.push_back({&unit, written});
    records_ += written;
}

bool SmallUnitRun::Sort(const RecordOrder& order, const RecordCompareContext& corpus, const RegionParts* parts) const {
    if (units_.empty()) return true;
    const int64_t start = units_.front().unit->offset;
    // The span runs from the first unit's offset to the end of the last unit's written records.
    // Each unit's records then lie at its offset minus start within the span.
    const size_t bytes = static_cast<size_t>(SpanEnd() - start);
    UnfilledBytes span;
    span.Reset(bytes);
    if (parts && !parts->ReadRun(first_index_, first_index_ + units_.size(), span.data(), bytes)) return false;
    if (!parts && bytes > 0 && !qz::ReadAt(fileno(file_), span.data(), bytes, start)) {
        QavLogOnly("SetThreadInfoEx Error: cannot read %zu bytes at %lld for [%s] and the %zu units after it\n", bytes,
                   static_cast<long long>(start), qz::Utf8OfGbk(units_.front().unit->text).c_str(),
                   units_.size() - 1);
        return false;
    }
    for (const Unit& entry : units_) {
        const CWord& unit = *entry.unit;
        SortWork work;
        work.Plan(unit.text, unit.offset, entry.written, unit.type, file_, chunk_limit_, unit.file_no);
        work.UseRecordsAt(span.data() + (unit.offset - start));
        work.CheckBounds(corpus);
        work.SortChunksHere(order);
        work.DropKeys();
    }
    // One write returns the whole span, so bytes that no unit's sorting touched go back unchanged.
    if (bytes > 0 && !qz::WriteAt(fileno(file_), span.data(), bytes, start)) {
        QavLog("Write2File Error!\n");
        return false;
    }
    return true;
}

}  // namespace qav
