// Where the offset pass leaves each listed unit's records until they are
// sorted: in its file groups' part files, each group's slices back to back in
// list order. The sort reads a unit's records from there and writes them,
// sorted, to the unit's region of the offset file, which is then written once
// instead of first joined from the parts and then rewritten.
//
// A unit's unsorted records read as the offset file's region would hold them:
// the records its groups wrote, in group order, then zeros up to the count
// the region was laid out for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/platform/file_handle.h"
#include "qav/index/format/word_list.h"

namespace qav {

class RegionParts {
public:
    RegionParts() = default;
    // The parts of the units of list (which must outlive this), one file per
    // group at paths; counted and written give, per listed unit and group
    // (unit by unit, the groups of a unit side by side), the records the
    // group's slice was laid out for and those it holds.
    RegionParts(const CWordList& list, std::vector<std::string> paths, std::vector<uint32_t> counted,
                std::vector<uint32_t> written);

    bool empty() const { return paths_.empty(); }
    // Opens the part files for reading; false (logged) when one cannot be.
    bool Open();
    void Close() { files_.clear(); }

    // Records [first, first + n) of listed unit i into out; records past
    // those the groups wrote read as zeros. False (logged) when a part ends
    // before a slice the group wrote.
    bool Read(size_t unit, uint64_t first, size_t n, unsigned char* out) const;
    // The regions of listed units [begin, end), which follow one another in
    // one offset file, as that file holds them from the first one's offset
    // on: bytes of them into out, each unit's tail of zeros included as far
    // as bytes reach. One read per group. False (logged) as Read.
    bool ReadRun(size_t begin, size_t end, unsigned char* out, size_t bytes) const;

private:
    // Where unit's slice starts in group g's part.
    int64_t PartOffset(size_t unit, size_t g) const;
    uint32_t Counted(size_t unit, size_t g) const { return counted_[unit * groups_ + g]; }
    uint32_t Written(size_t unit, size_t g) const { return written_[unit * groups_ + g]; }
    int Width(size_t unit) const;
    // Reads size bytes of group g's part at at for unit; false (logged) when
    // the part does not hold them.
    bool ReadPart(size_t g, int64_t at, size_t size, unsigned char* out, size_t unit) const;
    // Logs that group g's part does not hold unit's records; false.
    bool Unreadable(size_t g, size_t unit) const;

    const CWordList* list_ = nullptr;
    std::vector<std::string> paths_;
    size_t groups_ = 0;
    std::vector<uint32_t> counted_;
    std::vector<uint32_t> written_;
    // Every kCheckpointUnits units, each group's part offset of that unit,
    // so that an offset is a few additions away.
    std::vector<int64_t> checkpoints_;
    std::vector<qz::FileHandle> files_;
};

}  // namespace qav
