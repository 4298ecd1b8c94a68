// Small units that follow one another in the unit list and in one offset
// file, sorted by one task that reads their whole span at once and writes it
// back at once:
// a corpus has tens of thousands of units of a few records, and a read, a
// write and their own buffers for each cost more than sorting them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qav/index/build/region_parts.h"
#include "qav/index/build/sort_work.h"
#include "qav/index/format/record_compare.h"
#include "qav/index/format/word.h"

namespace qav {

class SmallUnitRun {
public:
    size_t size() const { return units_.size(); }
    uint64_t records() const { return records_; }

    // Whether the unit, listIndex in the unit list, can join the run: it
    // follows the last one in the list, and its region lies in the run's
    // file. A unit between two of the run is sorted by a task of its own,
    // which the run's write must not undo.
    bool Fits(size_t listIndex, std::FILE* file) const;
    // Adds a unit that fits; the unit must outlive the run.
    void Add(const CWord& unit, size_t listIndex, uint32_t written, std::FILE* file, uint32_t chunkLimit);

    // Reads the span, from the groups' parts when given, else from the
    // offset file, sorts every unit's records in it as SortWork sorts them
    // and writes the span back; the tails of the regions past their written
    // records go back as read. False, with the span left as it was, when the
    // span cannot be read, or when it cannot be written.
    bool Sort(const RecordOrder& order, const RecordCompareContext& corpus, const RegionParts* parts) const;

private:
    struct Unit {
        const CWord* unit;
        uint32_t written;
    };
    int64_t SpanEnd() const;

    std::vector<Unit> units_;
    size_t first_index_ = 0;  // in the unit list
    std::FILE* file_ = nullptr;
    uint32_t chunk_limit_ = 0;
    uint64_t records_ = 0;
};

}  // namespace qav
