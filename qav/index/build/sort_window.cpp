/*
 * Starts the sort of each unit on a SortPool while bounding the records and units held in memory.
 * Each large unit's SortWork is owned by held_ until Release. Small units are gathered into a
 * SmallUnitRun and submitted as one task. Start and StartSmall run pool tasks on the calling
 * thread until there is room. Any task that fails sets failed_, and Finish returns it after the
 * pool drains.
 */
#include "qav/index/build/sort_window.h"

#include <memory>
#include <utility>

namespace qav {

namespace {

// Records of small units gathered into one task.
constexpr uint64_t kSmallUnitTaskRecords = 16384;
// Units held at most, however few records they have.
constexpr size_t kMaxHeldUnits = 4096;
// Slices a unit spread over the threads is written back in.
constexpr size_t kWriteSlices = 16;

}  // namespace

SortWindow::SortWindow(const RecordOrder& order, const RecordCompareContext& corpus, const RegionParts* parts,
                       int maxThreads, uint64_t recordLimit)
    : order_(order), corpus_(corpus), parts_(parts), record_limit_(recordLimit), pool_(maxThreads) {}

SortWindow::~SortWindow() { Finish(); }

bool SortWindow::HasRoomFor(uint32_t count) const {
    const size_t units = held_units_;
    // A lone unit is always admitted. For example, with a limit of 1000 and nothing held, a unit
    // of 5000 records starts alone and does not wait forever.
    return units == 0 || (units < kMaxHeldUnits && held_records_ + count <= record_limit_);
}

bool SortWindow::WaitForRoom(uint32_t count) {
    if (!HasRoomFor(count)) {
        // The gathered run counts toward held records, and only its own task frees them, so
        // waiting without submitting it could never end.
        SubmitSmallUnits();  // they hold records too
        pool_.RunUntil([this, count] { return HasRoomFor(count); });
    }
    return !failed_;
}

bool SortWindow::Start(std::unique_ptr<SortWork> owned) {
    SortWork& work = *owned;
    if (!WaitForRoom(work.count)) return false;
    held_records_ += work.count;
    ++held_units_;
    {
        std::lock_guard<std::mutex> lock(held_mutex_);
        held_.emplace(&work, std::move(owned));
    }
    // The room for the records and their keys is asked for here.
    work.TakeRoom();
    work.ReadyKeys(order_);
    if (work.FitsOneTask()) {
        // &work stays valid because held_ owns the SortWork until Release.
        pool_.Submit([this, &work] { ReadSortAndComplete(work); });
        return true;
    }
    work.SortOffsetThread_Splitted(order_, pool_, corpus_, [this, &work] {
        const bool read = !work.unread();
        if (read) work.ReportZeroed();
        Complete(work, read);
    });
    return true;
}

bool SortWindow::StartSmall(const CWord& unit, size_t listIndex, uint32_t written, std::FILE* file,
                            uint32_t chunkLimit) {
    if (!small_.Fits(listIndex, file)) SubmitSmallUnits();
    if (!WaitForRoom(written)) return false;
    // The whole gathered run counts as one held unit, matching the single decrement in its task.
    if (small_.size() == 0) ++held_units_;
    held_records_ += written;
    small_.Add(unit, listIndex, written, file, chunkLimit);
    if (small_.records() >= kSmallUnitTaskRecords) SubmitSmallUnits();
    return true;
}

bool SortWindow::Finish() {
    SubmitSmallUnits();
    pool_.Wait();
    return !failed_;
}

void SortWindow::SubmitSmallUnits() {
    if (small_.size() == 0) return;
    pool_.Submit([this, run = std::move(small_)] {
        if (!run.Sort(order_, corpus_, parts_)) failed_ = true;
        held_records_ -= run.records();
        --held_units_;
    });
    small_ = SmallUnitRun();
}

void SortWindow::ReadSortAndComplete(SortWork& work) {
    const bool read = work.ReadRegion(corpus_);
    if (read) work.SortChunksHere(order_);
    Complete(work, read);
}

void SortWindow::Complete(SortWork& work, bool read) {
    if (!read) {
        failed_ = true;
        Release(work);
        return;
    }
    if (work.FitsOneTask()) {
        if (!work.Write2File()) failed_ = true;
        Release(work);
        return;
    }
    // A large unit's keys are dropped and its records written in slices side
    // by side; the slice that finishes last lets the unit go.
    const size_t total = work.count;
    auto pending = std::make_shared<std::atomic<size_t>>(kWriteSlices);
    for (size_t slice = 0; slice < kWriteSlices; ++slice) {
        // Floor division tiles the range exactly. With 100 records, slice 0 is [0,6) and slice 15
        // is [93,100).
        const size_t first = total * slice / kWriteSlices;
        const size_t end = total * (slice + 1) / kWriteSlices;
        pool_.Submit([this, &work, first, end, pending] {
            if (!work.WriteRecords(first, end - first)) failed_ = true;
            if (pending->fetch_sub(1) == 1) Release(work);
        });
    }
}

void SortWindow::Release(SortWork& work) {
    const uint32_t count = work.count;
    std::unique_ptr<SortWork> done;
    {
        std::lock_guard<std::mutex> lock(held_mutex_);
        const auto it = held_.find(&work);
        done = std::move(it->second);
        held_.erase(it);
    }
    // The SortWork is freed before the counts drop, so any room HasRoomFor sees has already been
    // given back.
    done.reset();
    held_records_ -= count;
    --held_units_;
}

}  // namespace qav
