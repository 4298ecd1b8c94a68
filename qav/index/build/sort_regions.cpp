#include "qav/index/build/sort_regions.h"

#include <algorithm>
#include <memory>

#include "qav/index/base/qav_log.h"
#include "qav/index/build/sort_window.h"

namespace qav {

bool SortUnitRegions(const SortRegionsInput& input, CHashTable& splitHash) {
    const int threads = std::max(input.threads, 1);
    const uint32_t chunkLimit = SortChunkLimit(input.max_unit_count_to_sort);
    // Large enough that the threads seldom run short of units, small enough
    // to bound the records held in memory. A larger unit is sorted alone.
    // The largest unit is held whole however small the window: where half of
    // it is more, the window holds that many, so that the next large units
    // are sorted two at a time instead of one by one, each one's first
    // partitions no longer leaving threads idle, while the records held
    // still never outnumber the largest unit's.
    uint64_t largestUnit = 0;
    for (const CWord& unit : input.units->words)
        largestUnit = std::max<uint64_t>(largestUnit, static_cast<uint32_t>(unit.count));
    const uint64_t recordLimit =
        std::max(uint64_t{std::min(chunkLimit, SortWork::kHeldRecordsPerThread)} * static_cast<uint64_t>(threads),
                 largestUnit / 2);
    const int64_t unitCount = input.units->length();
    QavLog("Sorting Offset...%lld total\n", static_cast<long long>(unitCount));

    SortWindow window(input.order, *input.corpus, input.unsorted, threads, recordLimit);
    for (int64_t i = 0; i < unitCount; ++i) {
        const CWord& unit = input.units->words[static_cast<size_t>(i)];
        const CHashNode* node = input.merged->GetHashNode(unit.text, unit.type);
        const uint32_t written = node ? node->count : 0;
        const int fileNo = unit.file_no;
        if (static_cast<size_t>(fileNo) >= input.offset_files.size() || !input.offset_files[fileNo]) {
            QavLog("Sort Offset Error: no offset file %d for [%s]\n", fileNo, unit.text.c_str());
            window.Finish();
            return false;
        }
        std::FILE* file = input.offset_files[fileNo];
        SortWork::AddToSplittedHash(splitHash, unit.text, unit.offset, written, unit.type, chunkLimit,
                                    static_cast<uint8_t>(fileNo));
        bool started = false;
        if (written < SortWork::kInlineSortRecords) {
            started = window.StartSmall(unit, static_cast<size_t>(i), written, file, chunkLimit);
        } else {
            auto work = std::make_unique<SortWork>();
            work->Plan(unit.text, unit.offset, written, unit.type, file, chunkLimit, static_cast<uint8_t>(fileNo));
            if (input.unsorted) work->ReadFromParts(*input.unsorted, static_cast<size_t>(i));
            started = window.Start(std::move(work));
        }
        if (!started) {
            window.Finish();
            return false;
        }
        if (i % 10000 == 0) QavLog("Sorting Offset...%d\n", static_cast<int>(i));
    }
    return window.Finish();
}

}  // namespace qav
