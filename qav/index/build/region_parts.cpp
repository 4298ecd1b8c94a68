/*
 * Reads unsorted offset records back from one part file per group. The constructor turns the
 * per-unit, per-group counts into a checkpoint table of byte offsets within each part. PartOffset
 * starts from the nearest checkpoint and adds the slices in between. Read serves a record range of
 * one unit across the groups' written records, with zeros past them. ReadRun fills a run of
 * adjacent regions with one read per group and spreads those bytes out unit by unit. Open must
 * succeed before either read, since reads go through files_.
 */
#include "qav/index/build/region_parts.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/platform/positioned_io.h"
#include "common/text/gbk_utf8.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/format/offset_record.h"

namespace qav {

namespace {

// For example, unit 70 starts from the checkpoint of unit 64 and adds the slices of units 64 to
// 69.
constexpr size_t kCheckpointUnits = 32;

}  // namespace

RegionParts::RegionParts(const CWordList& list, std::vector<std::string> paths, std::vector<uint32_t> counted,
                         std::vector<uint32_t> written)
    : list_(&list),
      paths_(std::move(paths)),
      groups_(paths_.size()),
      counted_(std::move(counted)),
      written_(std::move(written)) {
    const size_t units = list.words.size();
    // Padding with zeros lets shorter vectors read as nothing counted or written for the missing
    // units.
    counted_.resize(units * groups_, 0);
    written_.resize(units * groups_, 0);
    std::vector<int64_t> offsets(groups_, 0);
    checkpoints_.reserve((units + kCheckpointUnits - 1) / kCheckpointUnits * groups_);
    for (size_t unit = 0; unit < units; ++unit) {
        // A checkpoint is taken before the unit's own slice is added, so it is where that unit's
        // slice starts.
        if (unit % kCheckpointUnits == 0) checkpoints_.insert(checkpoints_.end(), offsets.begin(), offsets.end());
        // Slices advance by the counted records, not the written ones, so each part keeps the
        // laid-out gaps: 3 counted records of width 12 put the next slice 36 bytes on.
        for (size_t g = 0; g < groups_; ++g) offsets[g] += int64_t{Counted(unit, g)} * Width(unit);
    }
}

bool RegionParts::Open() {
    files_.clear();
    for (const std::string& path : paths_) {
        files_.push_back(qz::OpenFile(path, "rb"));
        if (!files_.back()) {
            QavLog("Error open %s\n", path.c_str());
            // On a failure, every file already opened is closed, so either all parts are open or
            // none.
            files_.clear();
            return false;
        }
    }
    return true;
}

int RegionParts::Width(size_t unit) const { return OffsetRecordWidth(list_->words[unit].type); }

int64_t RegionParts::PartOffset(size_t unit, size_t g) const {
    const size_t first = unit / kCheckpointUnits * kCheckpointUnits;
    // Each checkpoint row holds groups_ offsets, one per group.
    int64_t offset = checkpoints_[first / kCheckpointUnits * groups_ + g];
    for (size_t u = first; u < unit; ++u) offset += int64_t{Counted(u, g)} * Width(u);
    return offset;
}

bool RegionParts::ReadPart(size_t g, int64_t at, size_t size, unsigned char* out, size_t unit) const {
    return (g < files_.size() && qz::ReadAt(fileno(files_[g].get()), out, size, at)) || Unreadable(g, unit);
}

bool RegionParts::Unreadable(size_t g, size_t unit) const {
    QavLog("Sort Offset Error: cannot read the records of [%s] from %s\n", qz::Utf8OfGbk(list_->words[unit].text).c_str(),
           paths_[g].c_str());
    return false;
}

// Intersects [first, end) with each group's [before, before + written) in turn. For example, with
// groups that wrote 2 and 3 records, first 1 and n 5: group 0 gives record 1, group 1 gives
// records 2 to 4, and record 5 is zeroed.
bool RegionParts::Read(size_t unit, uint64_t first, size_t n, unsigned char* out) const {
    const int width = Width(unit);
    const uint64_t end = first + n;
    uint64_t before = 0;  // records of the groups before g
    for (size_t g = 0; g < groups_ && before < end; ++g) {
        const uint64_t written = Written(unit, g);
        const uint64_t from = std::max(first, before);
        const uint64_t to = std::min(end, before + written);
        if (from < to && !ReadPart(g, PartOffset(unit, g) + static_cast<int64_t>((from - before) * width),
                                   (to - from) * width, out + (from - first) * width, unit))
            return false;
        before += written;
    }
    if (end > before) {
        const uint64_t from = std::max(first, before);
        std::memset(out + (from - first) * width, 0, (end - from) * width);
    }
    return true;
}

bool RegionParts::ReadRun(size_t begin, size_t end, unsigned char* out, size_t bytes) const {
    if (begin >= end) return true;
    // Each group's slices of the run lie back to back in its part: they are
    // read at once, as far as the part goes (it may end before the slices of
    // its last units), then spread over the regions.
    struct GroupBytes {
        size_t first = 0;  // in the bytes read
        size_t size = 0;   // of the group's slices of the run
        size_t got = 0;    // what the part held of them
        size_t next = 0;   // the next unit's slice, from first
    };
    std::vector<GroupBytes> groups(groups_);
    size_t total = 0;
    for (GroupBytes& group : groups) {
        const size_t g = static_cast<size_t>(&group - groups.data());
        group.first = total;
        // Sized by counted records, so the single read covers whole slices, gaps included.
        for (size_t unit = begin; unit < end; ++unit) group.size += size_t{Counted(unit, g)} * Width(unit);
        total += group.size;
    }
    // The read buffer is reused across calls on the same thread.
    thread_local std::vector<unsigned char> read;
    read.resize(total);
    for (size_t g = 0; g < groups_; ++g) {
        GroupBytes& group = groups[g];
        if (group.size == 0) continue;
        if (g >= files_.size()) return Unreadable(g, begin);
        // ReadUpTo may return less when the part ends early; got keeps what was actually there for
        // the check below.
        const ssize_t got = qz::ReadUpTo(fileno(files_[g].get()), read.data() + group.first, group.size,
                                         PartOffset(begin, g));
        if (got < 0) return Unreadable(g, begin);
        group.got = static_cast<size_t>(got);
    }

    const int64_t start = list_->words[begin].offset;
    for (size_t unit = begin; unit < end; ++unit) {
        const CWord& word = list_->words[unit];
        const size_t width = static_cast<size_t>(Width(unit));
        // The unit's place in out is its offset-file offset relative to the run's first unit;
        // units starting beyond bytes end the loop.
        const size_t at = static_cast<size_t>(word.offset - start);
        if (at >= bytes) break;
        // The region is the laid-out count times width, clipped to what is left of bytes.
        const size_t region = std::min(size_t{static_cast<uint32_t>(word.count)} * width, bytes - at);
        size_t filled = 0;
        for (size_t g = 0; g < groups_; ++g) {
            GroupBytes& group = groups[g];
            const size_t written = std::min(size_t{Written(unit, g)} * width, region - filled);
            // A slice the group wrote must lie within what its part returned; otherwise the run
            // fails.
            if (group.next + written > group.got) return Unreadable(g, unit);
            std::memcpy(out + at + filled, read.data() + group.first + group.next, written);
            filled += written;
            // Advances by the counted slice so the next unit finds its bytes, matching how the
            // parts are laid out.
            group.next += size_t{Counted(unit, g)} * width;
        }
        std::memset(out + at + filled, 0, region - filled);
    }
    return true;
}

}  // namespace qav
