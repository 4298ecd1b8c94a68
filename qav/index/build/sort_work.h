// One index unit whose offset records are being sorted: its region read from
// the offset file, cut into chunks, sorted in memory and later written back.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/zq_sort.h"
#include "qav/index/engine/hash_table.h"
#include "qav/index/build/sort_in_parts.h"
#include "qav/index/build/sort_keys.h"
#include "qav/index/build/region_parts.h"
#include "qav/index/build/sort_pool.h"
#include "qav/index/format/record_compare.h"

namespace qav {

// Comparators of the three record kinds and the context they all receive.
struct RecordOrder {
    zq_compare_ex_fn tag_l = nullptr;  // type 3
    zq_compare_ex_fn tag_r = nullptr;  // type 4
    zq_compare_ex_fn ml = nullptr;     // type 5
    void* context = nullptr;
    // Keys of the records of context's corpus; without them, or with other
    // comparators than the kinds' own, records are sorted without keys.
    const RecordSortKeys* keys = nullptr;

    // Null for types whose records are left unsorted.
    zq_compare_ex_fn ForType(int32_t type) const;
};

// Bytes that are all written before they are read (records read from a
// region, keyed records made from them), so they are not zeroed first: the
// zeroing touched every page on the thread that hands out the work, where the
// pool's threads now touch them as they fill them. They may also be a part of
// such bytes that another owner holds.
class UnfilledBytes {
public:
    void Reset(size_t size) {
        owned_.reset(size > 0 ? new unsigned char[size] : nullptr);
        data_ = owned_.get();
        size_ = size;
    }
    void Borrow(unsigned char* bytes, size_t size) {
        owned_.reset();
        data_ = size > 0 ? bytes : nullptr;
        size_ = size;
    }
    void Free() { Reset(0); }
    unsigned char* data() { return data_; }
    const unsigned char* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    std::unique_ptr<unsigned char[]> owned_;
    unsigned char* data_ = nullptr;
    size_t size_ = 0;
};

class SortWork {
public:
    // Below this many records a chunk sorts faster than a hand-off to a worker.
    static constexpr uint32_t kInlineSortRecords = 256;
    // Records the sort holds per sorting thread. A record is sorted with its
    // key and context words, several times its own size, so this bounds the
    // build's memory at the end of the sort. A chunk of more records is
    // sorted by several threads: as one task it would leave some idle, since
    // too few units come in beside it.
    static constexpr uint32_t kHeldRecordsPerThread = 32768;

    std::string text;
    int64_t offset = 0;    // region start in the offset file
    uint32_t count = 0;    // records written to the region
    int32_t type = 0;
    std::FILE* file = nullptr;
    uint32_t chunk_limit = 0;
    uint8_t file_no = 0;
    UnfilledBytes records;
    std::vector<uint32_t> chunks;
    // While a sort with the record kind's own comparator runs: the records
    // with their sort keys, and the order of such keyed records.
    UnfilledBytes keyed;
    KeyedOrder keyed_order;
    const RecordSortKeys* keys = nullptr;

    // Takes the unit's region and cuts its records into chunks; reads
    // nothing yet.
    void Plan(const std::string& unitText, int64_t regionOffset, uint32_t recordCount, int32_t unitType,
              std::FILE* offsetFile, uint32_t chunkLimit, uint8_t offsetFileNo);
    // Bytes of the planned records.
    size_t RegionBytes() const { return size_t{count} * width(); }
    // Makes the room for the planned records; the thread that hands out the
    // work asks for it, for the reason ReadyKeys gives.
    void TakeRoom() { records.Reset(RegionBytes()); }
    // Reads the planned records from the groups' parts, where they are the
    // records of listed unit listIndex, instead of from the offset file.
    void ReadFromParts(const RegionParts& parts, size_t listIndex) {
        parts_ = &parts;
        list_index_ = listIndex;
    }
    // Takes the planned records as they stand at bytes (RegionBytes() of
    // them), in a span that their owner reads and writes.
    void UseRecordsAt(unsigned char* bytes) { records.Borrow(bytes, RegionBytes()); }
    // Reads the planned region into the room taken and checks its bounds.
    // False when the region cannot be read whole.
    bool ReadRegion(const RecordCompareContext& corpus);
    // Zeroes the records that point outside the corpus.
    void CheckBounds(const RecordCompareContext& corpus);
    // Reads records [first, first + n) of the planned region into the room
    // taken and zeroes those that point outside the corpus, counting them
    // for ReportZeroed. Parts may be read side by side. False when they
    // cannot be read whole; the work then stays unread().
    bool ReadRecords(size_t first, size_t n, const RecordCompareContext& corpus);
    bool unread() const { return unread_; }
    // Logs how many records reading zeroed, if any.
    void ReportZeroed() const;
    // Plan, TakeRoom, then ReadRegion.
    bool SetThreadInfoEx(const std::string& unitText, int64_t regionOffset, uint32_t recordCount,
                         int32_t unitType, std::FILE* offsetFile, uint32_t chunkLimit, uint8_t offsetFileNo,
                         const RecordCompareContext& corpus);

    // Reads the planned records (ReadRecords) and sorts them, whole or chunk
    // by chunk; every chunk becomes a sorted run of its own. Small chunks are
    // read and sorted here, larger ones on the pool (the largest read and
    // keyed in slices, then spread over its threads). Once every chunk is
    // done, calls sorted() on the thread that did the last, and touches the
    // work no more, so sorted may free it; a chunk that could not be read is
    // left unsorted, and the work unread().
    void SortOffsetThread_Splitted(const RecordOrder& order, SortPool& pool, const RecordCompareContext& corpus,
                                   std::function<void()> sorted);
    // Whether the unit is small enough for one task to read and sort it
    // whole (SortChunksHere).
    bool FitsOneTask() const;
    // Sorts every chunk on the calling thread.
    void SortChunksHere(const RecordOrder& order);
    // When the records are sorted with keys (the kind's own comparator, keys
    // at hand, records of some width): makes the room for the keyed records,
    // once, and true. The thread that reads the records calls it, so that a
    // batch's buffers come from its heap instead of being spread over the
    // heaps of the pool's threads, which keep what they once held.
    bool ReadyKeys(const RecordOrder& order);
    // Sorts chunk k in place.
    void SortOffsetThread(size_t k, const RecordOrder& order);

    // When sorted with keys: turns the keyed records back into the records
    // and frees them.
    void DropKeys();
    // Writes the records (back from their keyed copy, when sorted with keys)
    // at the region's own offset and frees them; false
    // (after logging "Write2File Error!\n") on a failed write.
    bool Write2File();
    // Write2File for records [first, first + n) alone, freeing nothing:
    // parts may be written side by side.
    bool WriteRecords(size_t first, size_t n);

    // Registers every chunk of a unit as a chunk unit "%s_%d" in the
    // split-unit hash, with its record count, region and file; only units cut
    // in more than one chunk have chunk units.
    static void AddToSplittedHash(CHashTable& splitHash, const std::string& unitText, int64_t regionOffset,
                                  uint32_t recordCount, int32_t unitType, uint32_t chunkLimit, uint8_t offsetFileNo);

    int width() const;
    // Records before chunk k.
    uint64_t ChunkStart(size_t k) const;

private:
    // Counts a chunk sorted; the last calls sorted_.
    void ChunkSorted();
    // Sorts chunk k in place, with keys (SortKeyedChunk) or without.
    void SortChunk(size_t k, bool keyed, const RecordOrder& order);
    // Keys chunk k's records and sorts them by CompareKeyed.
    void SortKeyedChunk(size_t k);
    unsigned char* KeyedChunk(size_t k);
    // Bytes of one keyed record.
    size_t KeyedBytes() const;
    // Reads records [first, first + n) of the region in the offset file to at.
    bool ReadFromOffsetFile(size_t first, size_t n, unsigned char* at) const;
    // Reads chunk k's records here; false when they cannot be read.
    bool ReadChunk(size_t k, const RecordCompareContext& corpus);
    // Reads and keys chunk k in slices on the pool's threads, then sorts it
    // there in parts.
    void KeyInPartsThenSort(size_t k, SortPool& pool, const RecordCompareContext& corpus);

    // While SortOffsetThread_Splitted runs: chunks not yet sorted, and what
    // to call once none is left.
    std::atomic<size_t> unsorted_{0};
    std::function<void()> sorted_;
    // Where the records are read from when not from the offset file.
    const RegionParts* parts_ = nullptr;
    size_t list_index_ = 0;
    // What reading found: records zeroed, and whether a part failed.
    std::atomic<uint32_t> zeroed_{0};
    std::atomic<bool> unread_{false};
};

}  // namespace qav
