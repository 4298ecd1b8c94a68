/*
 * Reads a unit's offset records from its region (or from the groups' parts), zeroes any that point
 * outside the corpus, sorts them chunk by chunk and writes them back at the same offsets. Plan
 * fixes the region and cuts it into chunks. TakeRoom or UseRecordsAt supplies the bytes, which
 * ReadRegion or the per-chunk reads inside SortOffsetThread_Splitted fill. The sort runs on the
 * calling thread or on a SortPool, over keyed copies when ReadyKeys allows. Write2File or
 * WriteRecords turns keyed records back and writes them. The pool tasks of one work share
 * unsorted_, zeroed_ and unread_, and the sorted callback is the last thing they touch.
 */
#include "qav/index/build/sort_work.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "common/platform/positioned_io.h"
#include "common/text/gbk_utf8.h"
#include "qav/index/build/add_word.h"
#include "qav/index/format/offset_record.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/build/keyed_sort.h"
#include "qav/index/build/sort_chunks.h"

namespace qav {

// Only the three record kinds get a comparator; any other type yields null, which every sorting
// path takes to mean the records stay as read.
zq_compare_ex_fn RecordOrder::ForType(int32_t type) const {
    switch (type) {
        case UNIT_POS_L: return tag_l;
        case UNIT_POS_R: return tag_r;
        case UNIT_ML: return ml;
        default: return nullptr;
    }
}

int SortWork::width() const { return OffsetRecordWidth(type); }

// Sums the sizes of the chunks before k, recomputed on each call; e.g. chunks {100, 100, 50} give
// ChunkStart(2) = 200 and ChunkStart(0) = 0.
uint64_t SortWork::ChunkStart(size_t k) const {
    uint64_t before = 0;
    for (size_t i = 0; i < k && i < chunks.size(); ++i) before += chunks[i];
    return before;
}

namespace {

// From this many records on, one chunk keeps several threads busy.
constexpr uint32_t kPartedSortRecords = SortWork::kHeldRecordsPerThread;
// Slices in which the keys of such a chunk are made.
constexpr size_t kKeySlices = 16;

// Zeroes the records of width bytes from first on that name a data file the
// corpus lacks or a sentence position beyond their data file; returns how
// many.
uint32_t ZeroOutOfBounds(unsigned char* first, size_t count, int width, const RecordCompareContext& corpus) {
    // A record stays when its file number (byte 6) indexes a corpus file and its position (the
    // uint32 at its start) is below that file's count; otherwise all width bytes become zero.
    uint32_t zeroed = 0;
    for (size_t i = 0; i < count; ++i) {
        unsigned char* record = first + i * width;
        const uint8_t fileNo = record[6];
        const uint32_t position = qz::bytes::Load<uint32_t>(record);
        if (fileNo < corpus.files.size() && position < corpus.files[fileNo].count) continue;
        std::memset(record, 0, width);
        ++zeroed;
    }
    return zeroed;
}

}  // namespace

// Stores the region and cuts count into chunks under chunk_limit; it neither reads nor allocates,
// so TakeRoom or UseRecordsAt must come before any read.
void SortWork::Plan(const std::string& unitText, int64_t regionOffset, uint32_t recordCount, int32_t unitType,
                    std::FILE* offsetFile, uint32_t chunkLimit, uint8_t offsetFileNo) {
    text = unitText;
    offset = regionOffset;
    count = recordCount;
    type = unitType;
    file = offsetFile;
    chunk_limit = chunkLimit;
    file_no = offsetFileNo;
    chunks = CutIntoChunks(count, chunk_limit);
}

bool SortWork::ReadRegion(const RecordCompareContext& corpus) {
    // On failure the room is freed, so a unit that could not be read holds no memory; zeroed
    // records are logged only after a whole read.
    if (!ReadRecords(0, count, corpus)) {
        records.Free();
        return false;
    }
    ReportZeroed();
    return true;
}

bool SortWork::ReadRecords(size_t first, size_t n, const RecordCompareContext& corpus) {
    // The target is found as record index times width, so parts of one work can be read side by
    // side into disjoint spans; with parts_ set they come from listed unit list_index_, otherwise
    // from the offset file.
    unsigned char* at = records.data() + first * width();
    if (!(parts_ ? parts_->Read(list_index_, first, n, at) : ReadFromOffsetFile(first, n, at))) {
        // unread_ is never cleared: one failing part marks the whole work, and KeyInPartsThenSort
        // checks it before sorting.
        unread_ = true;
        return false;
    }
    // Records of zero width are not checked.
    if (width() > 0) zeroed_ += ZeroOutOfBounds(at, n, width(), corpus);
    return true;
}

bool SortWork::ReadFromOffsetFile(size_t first, size_t n, unsigned char* at) const {
    const size_t bytes = n * width();
    // The byte position is the region offset plus first records of width bytes; e.g. offset 4096,
    // first 10, width 8 gives 4176.
    const int64_t from = offset + static_cast<int64_t>(first * width());
    // An empty read succeeds without touching the file.
    if (bytes == 0 || qz::ReadAt(fileno(file), at, bytes, from)) return true;
    QavLogOnly("SetThreadInfoEx Error: cannot read %lld bytes at %lld for [%s]\n", static_cast<long long>(bytes),
               static_cast<long long>(from), qz::Utf8OfGbk(text).c_str());
    return false;
}

// Checks records already in place, such as those borrowed through UseRecordsAt, instead of reading
// them.
void SortWork::CheckBounds(const RecordCompareContext& corpus) {
    if (width() > 0) zeroed_ += ZeroOutOfBounds(records.data(), count, width(), corpus);
    ReportZeroed();
}

void SortWork::ReportZeroed() const {
    // The atomic counter is read once, so the test and the logged number agree.
    const uint32_t zeroed = zeroed_;
    if (zeroed > 0)
        QavLogOnly("SetThreadInfoEx Warning: [%s] %u/%u entries out of bounds (zeroed)\n", qz::Utf8OfGbk(text).c_str(), zeroed,
                   count);
}

bool SortWork::SetThreadInfoEx(const std::string& unitText, int64_t regionOffset, uint32_t recordCount,
                               int32_t unitType, std::FILE* offsetFile, uint32_t chunkLimit,
                               uint8_t offsetFileNo, const RecordCompareContext& corpus) {
    Plan(unitText, regionOffset, recordCount, unitType, offsetFile, chunkLimit, offsetFileNo);
    TakeRoom();
    return ReadRegion(corpus);
}

// Does nothing for a type without comparator or a k past the chunks; otherwise quicksorts chunk k
// in place with the order's context.
void SortWork::SortOffsetThread(size_t k, const RecordOrder& order) {
    const zq_compare_ex_fn compare = order.ForType(type);
    if (!compare || k >= chunks.size()) return;
    zq_quicksort_ex(records.data() + ChunkStart(k) * width(), chunks[k], width(), compare, order.context);
}

size_t SortWork::KeyedBytes() const { return KeyedRecordBytes(keys->corpus(), width()); }

unsigned char* SortWork::KeyedChunk(size_t k) { return keyed.data() + ChunkStart(k) * KeyedBytes(); }

// Builds the keyed copy of chunk k from its records and sorts that copy; the plain records stay
// unsorted until DropKeys or WriteRecords turns the keys back.
void SortWork::SortKeyedChunk(size_t k) {
    unsigned char* chunk = KeyedChunk(k);
    AddSortKeys(records.data() + ChunkStart(k) * width(), chunks[k], width(), static_cast<UnitType>(type), *keys,
                chunk);
    SortKeyed(chunk, chunks[k], KeyedBytes(), keyed_order);
}

bool SortWork::ReadyKeys(const RecordOrder& order) {
    const zq_compare_ex_fn compare = order.ForType(type);
    // Keys stand for the corpus text only under the kind's own order.
    if (!compare || compare != SortComparatorOfKind(static_cast<UnitType>(type)) || !order.keys || width() == 0)
        return false;
    // Keys and their room are set up once; later calls only confirm that keys are used.
    if (keys) return true;
    keys = order.keys;
    // Room for every record of the unit in keyed form; the size_t keeps count times bytes from
    // being computed in 32 bits.
    keyed.Reset(size_t{count} * KeyedBytes());
    keyed_order = KeyedOrderOf(compare, order.context, *keys, static_cast<UnitType>(type));
    return true;
}

// With kPartedSortRecords at 32768, a unit of 32767 records fits one task and one of 32768 does
// not.
bool SortWork::FitsOneTask() const { return count < kPartedSortRecords; }

void SortWork::SortChunk(size_t k, bool keyed, const RecordOrder& order) {
    if (keyed)
        SortKeyedChunk(k);
    else
        SortOffsetThread(k, order);
}

void SortWork::SortChunksHere(const RecordOrder& order) {
    // Units without a comparator are left as read.
    if (!order.ForType(type)) return;
    const bool keyed = ReadyKeys(order);
    for (size_t k = 0; k < chunks.size(); ++k) SortChunk(k, keyed, order);
}

void SortWork::ChunkSorted() {
    // fetch_sub returns the previous value, so only the caller that takes the count from 1 to 0
    // runs the callback.
    if (unsorted_.fetch_sub(1) != 1) return;
    // Moved out first: sorted may free the work.
    const std::function<void()> sorted = std::move(sorted_);
    sorted();
}

bool SortWork::ReadChunk(size_t k, const RecordCompareContext& corpus) {
    return ReadRecords(ChunkStart(k), chunks[k], corpus);
}

void SortWork::SortOffsetThread_Splitted(const RecordOrder& order, SortPool& pool, const RecordCompareContext& corpus,
                                         std::function<void()> sorted) {
    // Stored before any chunk is handed out, since the first chunk may already finish and call it.
    sorted_ = std::move(sorted);
    const zq_compare_ex_fn compare = order.ForType(type);
    if (!compare) {
        // Nothing to sort: the records go back as they are.
        ReadRecords(0, count, corpus);
        // With a single pending count, the ChunkSorted below runs the callback at once.
        unsorted_ = 1;
        ChunkSorted();
        return;
    }
    // One more than the chunks, counted off when every chunk is handed out,
    // so that no chunk sorted meanwhile completes the work under this loop.
    unsorted_ = chunks.size() + 1;
    const bool keyed = ReadyKeys(order);
    for (size_t k = 0; k < chunks.size(); ++k) {
        // Chunks below kInlineSortRecords (256) are read and sorted here, those below 32768 go to
        // one pool task, and larger ones are spread over several threads, keyed ones through
        // KeyInPartsThenSort; e.g. a chunk of 1000 records becomes one task.
        if (chunks[k] < kInlineSortRecords) {
            if (ReadChunk(k, corpus)) SortChunk(k, keyed, order);
            ChunkSorted();
        } else if (chunks[k] < kPartedSortRecords) {
            // order is copied into the task but corpus is captured by reference, so the corpus
            // must outlive every task of the work.
            pool.Submit([this, k, keyed, order, &corpus] {
                if (ReadChunk(k, corpus)) SortChunk(k, keyed, order);
                ChunkSorted();
            });
        } else if (keyed) {
            KeyInPartsThenSort(k, pool, corpus);
        } else {
            pool.Submit([this, k, compare, order, &corpus, &pool] {
                // A failed read still counts the chunk off, so the callback runs and the failure
                // shows through unread().
                if (!ReadChunk(k, corpus)) {
                    ChunkSorted();
                    return;
                }
                // SortInParts counts the chunk off through the callback once all its parts are
                // sorted.
                SortInParts(records.data() + ChunkStart(k) * width(), chunks[k],
                            ComparatorPartSorter(width(), compare, order.context), pool, [this] { ChunkSorted(); });
            });
        }
    }
    ChunkSorted();
}

void SortWork::KeyInPartsThenSort(size_t k, SortPool& pool, const RecordCompareContext& corpus) {
    // The records of a large chunk are read and keyed in slices on the pool's
    // threads; the slice that finishes last starts the sort.
    const size_t slices = kKeySlices;
    // Slice k covers [total*k/16, total*(k+1)/16), so the slices leave no gaps and the last ends
    // at total; e.g. 100000 records give [0, 6250), [6250, 12500) and so on.
    const size_t total = chunks[k];
    // Shared by the slices' tasks so it lives as long as the last of them; the slice that brings
    // it to zero goes on to sort.
    auto pending = std::make_shared<std::atomic<size_t>>(slices);
    for (size_t slice = 0; slice < slices; ++slice) {
        const size_t first = total * slice / slices;
        const size_t end = total * (slice + 1) / slices;
        pool.Submit([this, k, first, end, pending, &pool, &corpus] {
            const size_t start = ChunkStart(k) + first;
            // A failed slice leaves its keys unmade; unread_ then keeps the last slice from
            // sorting the chunk.
            if (ReadRecords(start, end - first, corpus))
                AddSortKeys(records.data() + start * width(), end - first, width(), static_cast<UnitType>(type),
                            *keys, keyed.data() + start * KeyedBytes());
            if (pending->fetch_sub(1) != 1) return;
            if (unread_)
                ChunkSorted();
            else
                SortInParts(KeyedChunk(k), chunks[k], KeyedPartSorter(KeyedBytes(), keyed_order), pool,
                            [this] { ChunkSorted(); });
        });
    }
}

void SortWork::DropKeys() {
    if (keyed.empty()) return;
    // Turns every keyed record back into the plain records before the keyed room is freed.
    DropSortKeys(keyed.data(), count, width(), keys->corpus(), records.data());
    keyed.Free();
}

bool SortWork::Write2File() {
    // Both buffers are freed even when the write fails.
    const bool ok = WriteRecords(0, count);
    keyed.Free();
    records.Free();
    return ok;
}

bool SortWork::WriteRecords(size_t first, size_t n) {
    // With no records held, or none asked for, the write counts as done.
    if (records.empty() || n == 0) return true;
    unsigned char* at = records.data() + first * width();
    // Only this range of keyed records is turned back, so ranges can be written side by side.
    if (!keyed.empty()) DropSortKeys(keyed.data() + first * KeyedBytes(), n, width(), keys->corpus(), at);
    // Writes at the same position the records were read from: region offset plus first times
    // width.
    if (qz::WriteAt(fileno(file), at, n * width(), offset + static_cast<int64_t>(first * width()))) return true;
    QavLog("Write2File Error!\n");
    return false;
}

void SortWork::AddToSplittedHash(CHashTable& splitHash, const std::string& unitText, int64_t regionOffset,
                                 uint32_t recordCount, int32_t unitType, uint32_t chunkLimit, uint8_t offsetFileNo) {
    // A unit below the limit is one chunk; no need to cut it to see that.
    if (recordCount < chunkLimit) return;
    const std::vector<uint32_t> chunks = CutIntoChunks(recordCount, chunkLimit);
    // A cut that yields a single chunk registers nothing.
    if (chunks.size() <= 1) return;
    const int width = OffsetRecordWidth(unitType);
    uint64_t before = 0;
    for (size_t k = 0; k < chunks.size(); ++k) {
        const std::string name = unitText + "_" + std::to_string(k);
        CHashNode* node = AddWord(splitHash, name, chunks[k], unitType);
        node->offset = regionOffset + static_cast<int64_t>(before * width);
        node->file_no = offsetFileNo;
        before += chunks[k];
    }
}

}  // namespace qav
