// Small units of one offset file whose regions follow one another, sorted by
// one task that reads their whole span at once and writes it back at once:
// a corpus has tens of thousands of units of a few records, and a read, a
// write and their own buffers for each cost more than sorting them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qav/index/build/sort_work.h"
#include "qav/index/format/record_compare.h"
#include "qav/index/format/word.h"

namespace qav {

class SmallUnitRun {
public:
    size_t size() const { return units_.size(); }
    uint64_t records() const { return records_; }

    // Whether the unit's region can join the run: it lies in the run's file,
    // at or after the end of the last one.
    bool Fits(const CWord& unit, std::FILE* file) const;
    // Adds a unit that fits; the unit must outlive the run.
    void Add(const CWord& unit, uint32_t written, std::FILE* file, uint32_t chunkLimit);

    // Reads the span, sorts every unit's records in it as SortWork sorts them
    // and writes the span back; the gaps between regions go back as read.
    // False, with the span left as it was, when the span cannot be read, or
    // when it cannot be written.
    bool Sort(const RecordOrder& order, const RecordCompareContext& corpus) const;

private:
    struct Unit {
        const CWord* unit;
        uint32_t written;
    };
    int64_t SpanEnd() const;

    std::vector<Unit> units_;
    std::FILE* file_ = nullptr;
    uint32_t chunk_limit_ = 0;
    uint64_t records_ = 0;
};

}  // namespace qav
