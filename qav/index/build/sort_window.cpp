#include "qav/index/build/sort_window.h"

#include <utility>

namespace qav {

namespace {

// Records of small units gathered into one task.
constexpr uint64_t kSmallUnitTaskRecords = 16384;
// Units held at most, however few records they have.
constexpr size_t kMaxHeldUnits = 4096;

}  // namespace

SortWindow::SortWindow(const RecordOrder& order, const RecordCompareContext& corpus, int maxThreads,
                       uint64_t recordLimit)
    : order_(order), corpus_(corpus), record_limit_(recordLimit), pool_(maxThreads) {}

SortWindow::~SortWindow() { Finish(); }

bool SortWindow::HasRoomFor(uint32_t count) const {
    const size_t units = held_units_;
    return units == 0 || (units < kMaxHeldUnits && held_records_ + count <= record_limit_);
}

bool SortWindow::WaitForRoom(uint32_t count) {
    if (!HasRoomFor(count)) {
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
        pool_.Submit([this, &work] { ReadSortAndComplete(work); });
        return true;
    }
    if (!Read(work)) {
        Complete(work, false);
        return false;
    }
    work.SortOffsetThread_Splitted(order_, pool_, [this, &work] { Complete(work, true); });
    return true;
}

bool SortWindow::StartSmall(const CWord& unit, uint32_t written, std::FILE* file, uint32_t chunkLimit) {
    if (!small_.Fits(unit, file)) SubmitSmallUnits();
    if (!WaitForRoom(written)) return false;
    if (small_.size() == 0) ++held_units_;
    held_records_ += written;
    small_.Add(unit, written, file, chunkLimit);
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
        if (!run.Sort(order_, corpus_)) failed_ = true;
        held_records_ -= run.records();
        --held_units_;
    });
    small_ = SmallUnitRun();
}

bool SortWindow::Read(SortWork& work) {
    if (work.ReadRegion(corpus_)) return true;
    failed_ = true;
    return false;
}

void SortWindow::ReadSortAndComplete(SortWork& work) {
    const bool read = Read(work);
    if (read) work.SortChunksHere(order_);
    Complete(work, read);
}

void SortWindow::Complete(SortWork& work, bool read) {
    if (read && !work.Write2File()) failed_ = true;
    const uint32_t count = work.count;
    std::unique_ptr<SortWork> done;
    {
        std::lock_guard<std::mutex> lock(held_mutex_);
        const auto it = held_.find(&work);
        done = std::move(it->second);
        held_.erase(it);
    }
    done.reset();
    held_records_ -= count;
    --held_units_;
}

}  // namespace qav
