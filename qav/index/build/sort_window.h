// The units whose offset records are being sorted at one time. A unit started
// is read, sorted and written back on a pool of threads and leaves the window
// as soon as it is written; a new unit waits only until the records held
// leave room for it. The threads so never wait together for the slowest unit
// of a group, and the records held in memory stay bounded.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "qav/index/build/small_unit_run.h"
#include "qav/index/build/sort_pool.h"
#include "qav/index/build/sort_work.h"

namespace qav {

class SortWindow {
public:
    // recordLimit: records held at most, but for a unit larger than that,
    // which waits until it is alone. corpus: what out-of-bounds records are
    // checked against as they are read. parts: where runs of small units are
    // read from; null: the offset files.
    SortWindow(const RecordOrder& order, const RecordCompareContext& corpus, const RegionParts* parts,
               int maxThreads, uint64_t recordLimit);
    // Waits for every started unit.
    ~SortWindow();
    SortWindow(const SortWindow&) = delete;
    SortWindow& operator=(const SortWindow&) = delete;

    // Starts a unit planned with SortWork::Plan and not yet read, once the
    // window has room for it (running the pool's tasks meanwhile); the tasks
    // that sort its records read them. False, with nothing started, once any
    // unit could not be read or written.
    bool Start(std::unique_ptr<SortWork> work);
    // Starts a unit of fewer than SortWork::kInlineSortRecords written
    // records the same way; such units are gathered into runs
    // (SmallUnitRun), one task each. The unit, listIndex in the unit list,
    // must outlive the window.
    bool StartSmall(const CWord& unit, size_t listIndex, uint32_t written, std::FILE* file, uint32_t chunkLimit);
    // Waits until every started unit is written back; false when any unit
    // could not be read or written.
    bool Finish();

private:
    bool HasRoomFor(uint32_t count) const;
    // Waits, running the pool's tasks, until the window has room for count
    // records; false when a unit has failed.
    bool WaitForRoom(uint32_t count);
    // Hands the run of small units gathered so far to the pool.
    void SubmitSmallUnits();
    // Reads and sorts a unit on the calling thread, then completes it.
    void ReadSortAndComplete(SortWork& work);
    // Writes a sorted unit back (a large one in slices on the pool), then
    // lets it go; an unread unit fails the window and is not written.
    void Complete(SortWork& work, bool read);
    // Lets a unit go: its memory and its place in the window.
    void Release(SortWork& work);

    RecordOrder order_;
    const RecordCompareContext& corpus_;
    const RegionParts* parts_;
    const uint64_t record_limit_;
    std::atomic<bool> failed_{false};

    // The units started and not yet complete (a run of small units counting
    // as one), and their records.
    std::mutex held_mutex_;
    std::unordered_map<const SortWork*, std::unique_ptr<SortWork>> held_;
    std::atomic<uint64_t> held_records_{0};
    std::atomic<size_t> held_units_{0};

    // Units too small for a task of their own, waiting to be sorted together.
    SmallUnitRun small_;
    SortPool pool_;  // last: its workers stop before the works they sort go
};

}  // namespace qav
