/*
 * Plans and writes where each group's offset records go. GroupSlices first maps each word-list
 * entry to its merged identifier. AddGroups then lays out one slice per identifier for each group,
 * sized by that group's count, back to back in list order within the group's part file. During the
 * offset pass, AddLine and Add append encoded records to each slice's buffer and flush a full
 * buffer to its place. Close writes what remains, grouping neighbouring bytes into single writes,
 * clears the buffers and adds the written counts into the merged nodes. Regions reports counted
 * and written records for each entry and group.
 */
#include "qav/index/build/group_regions.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "common/platform/parallel_for.h"
#include "common/platform/positioned_io.h"
#include "common/text/gbk_utf8.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/format/offset_record.h"
#include "qav/index/build/row_look_up.h"

namespace qav {

namespace {

// Writes the buffered records after those the slice wrote before, into its
// group's part file.
bool FlushSlice(GroupSlice& slice, int partFd) {
    // An empty buffer writes nothing and succeeds.
    if (slice.stored == 0) return true;
    // The next record goes after those already written: with offset 1000, 3 records written and
    // width 6, it goes at 1018.
    const off_t at = slice.offset + int64_t{slice.written} * slice.width;
    if (!qz::WriteAt(partFd, slice.records, size_t{slice.stored} * slice.width, at)) return false;
    slice.written += slice.stored;
    slice.stored = 0;
    return true;
}

// Bytes bound for one file that lie back to back, gathered for one write.
class WriteRun {
public:
    WriteRun() { bytes_.reserve(kCloseRunBytes); }  // never grown: every thread's run is alive at once

    // Adds size bytes bound for fd at at.
    bool Add(int fd, int64_t at, const unsigned char* bytes, size_t size) {
        while (size > 0) {
            const bool follows = fd == fd_ && start_ + static_cast<int64_t>(bytes_.size()) == at;
            // A run that the new bytes do not continue, or that has reached kCloseRunBytes, is
            // written out first, so a large add splits across several writes.
            if (!bytes_.empty() && (!follows || bytes_.size() == kCloseRunBytes) && !Write()) return false;
            if (bytes_.empty()) {
                fd_ = fd;
                start_ = at;
            }
            // n takes only what fits, so bytes_ never grows past the size reserved for it.
            const size_t n = std::min(size, kCloseRunBytes - bytes_.size());
            bytes_.insert(bytes_.end(), bytes, bytes + n);
            bytes += n;
            at += static_cast<int64_t>(n);
            size -= n;
        }
        return true;
    }

    bool Write() {
        // An empty run counts as written. The run is cleared even when the write fails.
        const bool written = bytes_.empty() || qz::WriteAt(fd_, bytes_.data(), bytes_.size(), start_);
        bytes_.clear();
        return written;
    }

private:
    std::vector<unsigned char> bytes_;
    int fd_ = -1;
    int64_t start_ = 0;
};

}  // namespace

uint32_t SliceBufferRecords(uint32_t count) {
    // At least kSliceBufferRecords records, or count / kSliceWrites when that is larger, but never
    // more than the slice's own count.
    return std::min(count, std::max(kSliceBufferRecords, count / kSliceWrites));
}

GroupSlices::GroupSlices(const CWordList& list, const CHashTable& merged, size_t groupCount)
    : list_(list),
      merged_(merged),
      ids_(list.words.size(), -1),
      list_entries_(static_cast<size_t>(std::max(merged.next_id, 0)), -1),
      slices_(groupCount),
      buffers_(groupCount) {
    const size_t idCount = static_cast<size_t>(std::max(merged.next_id, 0));
    ForEachListedNode(list, merged, [&](size_t i, const CHashNode* node) {
        // Only nodes whose identifier lies in [0, next_id) are mapped. Other list entries keep -1
        // and never get a slice.
        if (node && node->id >= 0 && static_cast<size_t>(node->id) < idCount) {
            ids_[i] = node->id;
            list_entries_[static_cast<size_t>(node->id)] = static_cast<int32_t>(i);
        }
    });
}

bool GroupSlices::AddGroups(const std::vector<const CountTable*>& tables, int threads) {
    // New tables become the groups after those already placed. If more tables are given than
    // groups remain, the call returns false and places nothing.
    if (tables.size() > slices_.size() - ready_) return false;
    const size_t first = ready_;
    ready_ += tables.size();
    // Each call fills only its own group's slice vector and only reads the shared maps, so the
    // threads write to no common slice.
    qz::ParallelFor(tables.size(), threads, [&](size_t t) { PlaceGroup(first + t, *tables[t]); });
    return true;
}

void GroupSlices::PlaceGroup(size_t g, const CountTable& counted) {
    std::vector<GroupSlice>& slices = slices_[g];
    // One slice per merged identifier. Most slices stay at count 0 when the group lacks the unit.
    slices.resize(static_cast<size_t>(std::max(merged_.next_id, 0)));
    for (size_t i = 0; i < list_.words.size(); ++i) {
        const CWord& unit = list_.words[i];
        const int32_t id = ids_[i];
        const uint32_t count = counted.Count(unit.text, unit.type);
        // A unit the group never counted, or one with no merged identifier, keeps a zero-sized
        // slice.
        if (count == 0 || id < 0) continue;
        GroupSlice& slice = slices[static_cast<size_t>(id)];
        slice.count = count;
        slice.width = static_cast<uint8_t>(OffsetRecordWidth(unit.type));
    }
    // The group's slices lie in its part file in list order.
    int64_t end = 0;
    for (const int32_t id : ids_) {
        if (id < 0) continue;
        GroupSlice& slice = slices[static_cast<size_t>(id)];
        // Offsets advance by count × width: a slice of 10 records of width 6 and then one of 5
        // records of width 4 start at 0 and 60.
        slice.offset = end;
        end += int64_t{slice.count} * slice.width;
    }
}

bool GroupSlices::WriteInPlace(int offsetFd) {
    // Writes straight into the offset file only when there is exactly one group and it has been
    // placed. Every counted slice of that group must also sit in file 0 at the offset the word
    // list already gives. In any other case the call returns false and part_fds_ is left
    // unchanged.
    if (slices_.size() != 1 || ready_ != 1) return false;
    for (size_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i] < 0) continue;
        const CWord& unit = list_.words[i];
        const GroupSlice& slice = slices_[0][static_cast<size_t>(ids_[i])];
        if (slice.count > 0 && (unit.file_no != 0 || slice.offset != unit.offset)) return false;
    }
    part_fds_ = {offsetFd};
    return true;
}

GroupSlice* GroupSlices::SliceOf(size_t g, const CHashNode* mergedNode) {
    return mergedNode ? SliceOf(g, mergedNode->id) : nullptr;
}

GroupSlice* GroupSlices::SliceOf(size_t g, int32_t mergedId) {
    // Null for a group not yet placed or for an identifier outside the group's slices; AddToSlice
    // then refuses the record.
    if (g >= ready_ || mergedId < 0 || static_cast<size_t>(mergedId) >= slices_[g].size()) return nullptr;
    return &slices_[g][static_cast<size_t>(mergedId)];
}

const GroupSlice* GroupSlices::Slice(size_t g, std::string_view text, int32_t type) const {
    return const_cast<GroupSlices*>(this)->SliceOf(g, merged_.GetHashNode(text, type));
}

int GroupSlices::Add(size_t g, const IdxUnitEntry& entry) {
    const CHashNode* node = merged_.GetHashNode(entry.first.text, entry.first.type);
    return AddToSlice(g, SliceOf(g, node), entry.second);
}

namespace {

// The slices of one line's units, kept per thread so that lines do not
// allocate them. Not inlined: inlined, the thread's address was asked for
// anew at every use in the caller's loops, a library call each time.
[[gnu::noinline]] std::vector<GroupSlice*>& LineSlices() {
    // The vector keeps its capacity between lines, so once a thread has seen its longest line,
    // resizing no longer allocates.
    thread_local std::vector<GroupSlice*> slices;
    return slices;
}

}  // namespace

bool GroupSlices::AddLine(size_t g, const std::vector<StreamedUnit>& units, const std::vector<int32_t>& unitIds,
                          uint8_t fileNo, uint32_t position) {
    // The slices lie all over their table: the line's slices are all found
    // (and asked for) first, so that their reads overlap.
    std::vector<GroupSlice*>& found = LineSlices();
    found.resize(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t place = units[i].place;
        // A place outside unitIds, or one mapped to -1, gets no slice.
        GroupSlice* slice = place < unitIds.size() ? SliceOf(g, unitIds[place]) : nullptr;
        if (slice) __builtin_prefetch(slice, 1);
        found[i] = slice;
    }
    // So do the places in their buffers that the records go to: a record
    // written to a place not at hand held up every later one.
    for (const GroupSlice* slice : found)
        if (slice && slice->records) __builtin_prefetch(slice->records + size_t{slice->stored} * slice->width, 1);
    bool written = true;
    for (size_t i = 0; i < units.size(); ++i) {
        const CSortIdxUnit record{fileNo, position, units[i].index, units[i].clause, units[i].span};
        // Only a result of 0 (a failed allocation or flush) marks the line as unwritten. A missing
        // or already full slice returns -1, and its record is dropped without failing the line.
        if (AddToSlice(g, found[i], record) == 0) written = false;
    }
    return written;
}

int GroupSlices::AddToSlice(size_t g, GroupSlice* slice, const CSortIdxUnit& record) {
    // A slice takes at most count records in all; any further record the group meets returns -1.
    if (!slice || slice->written + slice->stored >= slice->count) return -1;
    const int width = slice->width;
    const uint32_t room = SliceBufferRecords(slice->count);
    if (!slice->records) {
        // Made at the first record, so that no buffer exists while the
        // counting tables still do.
        const size_t bytes = size_t{room} * width;
        // The buffer comes from the group's own SliceBuffers, sized to hold room records of this
        // slice's width.
        slice->records = buffers_[g].Take(bytes);
        if (!slice->records) {
            // The slice's identifier is its index in the group's slice vector, and list_entries_
            // turns it back into the word for the log.
            const size_t id = static_cast<size_t>(slice - slices_[g].data());
            const int32_t entry = id < list_entries_.size() ? list_entries_[id] : -1;
            QavLog("SetNodeInfo: failed to allocate %zu bytes for word [%s] (count=%u)\n", bytes,
                   qz::Utf8OfGbk(entry >= 0 ? list_.words[static_cast<size_t>(entry)].text : "").c_str(),
                   slice->count);
            return 0;
        }
    }
    // A full buffer is flushed before the new record is stored. If the group has no part file, the
    // buffer cannot be flushed and the record is refused.
    if (slice->stored == room && (g >= part_fds_.size() || !FlushSlice(*slice, part_fds_[g]))) return 0;
    // A width of 0 stores no bytes, but the record still counts toward the slice.
    if (width > 0) EncodeOffsetRecord(record, width, slice->records + size_t{slice->stored} * width);
    ++slice->stored;
    return 1;
}

bool GroupSlices::WriteBuffers(size_t g) {
    // Slices are visited in list order, which is their offset order. When one slice's remaining
    // records end where the next slice's begin, the two go out in the same write.
    WriteRun run;
    const int fd = part_fds_[g];
    for (const int32_t id : ids_) {
        if (id < 0) continue;
        GroupSlice& slice = slices_[g][static_cast<size_t>(id)];
        if (slice.stored > 0) {
            const int64_t at = slice.offset + int64_t{slice.written} * slice.width;
            if (!run.Add(fd, at, slice.records, size_t{slice.stored} * slice.width)) return false;
            slice.written += slice.stored;
            slice.stored = 0;
        }
        // Only the pointer is dropped here; the buffers themselves are cleared in Close.
        slice.records = nullptr;
    }
    return run.Write();
}

bool GroupSlices::Close(CHashTable& merged, int threads) {
    // Fails at once when any placed group has no part file descriptor.
    std::atomic<bool> ok{part_fds_.size() >= ready_};
    if (ok) {
        // Each group's buffers go to its part, the groups side by side.
        qz::ParallelFor(ready_, threads, [&](size_t g) {
            if (!WriteBuffers(g)) ok = false;
        });
    }
    // Buffers are cleared whether or not the writes succeeded.
    for (SliceBuffers& buffers : buffers_) buffers.Clear();
    if (!ok) {
        QavLog("WriteOffset2File Error\n");
        return false;
    }
    ForEachListedNode(list_, merged, [&](size_t i, CHashNode* total) {
        // Unmapped entries, and units whose record width is 0, are skipped, so their merged count
        // stays as it was.
        if (!total || ids_[i] < 0 || OffsetRecordWidth(list_.words[i].type) == 0) return;
        // Adds each group's written records, which can be fewer than the group counted.
        for (size_t g = 0; g < ready_; ++g) total->count += slices_[g][static_cast<size_t>(ids_[i])].written;
    });
    return true;
}

RegionParts GroupSlices::Regions(std::vector<std::string> partPaths) const {
    // Rows are list entries and columns are groups, at index i × ready_ + g: with 3 groups, entry
    // 2 in group 1 sits at index 7. Skipped entries stay 0.
    std::vector<uint32_t> counted(ids_.size() * ready_, 0);
    std::vector<uint32_t> written(ids_.size() * ready_, 0);
    for (size_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i] < 0 || OffsetRecordWidth(list_.words[i].type) == 0) continue;
        for (size_t g = 0; g < ready_; ++g) {
            const GroupSlice& slice = slices_[g][static_cast<size_t>(ids_[i])];
            counted[i * ready_ + g] = slice.count;
            written[i * ready_ + g] = slice.written;
        }
    }
    return RegionParts(list_, std::move(partPaths), std::move(counted), std::move(written));
}

}  // namespace qav
