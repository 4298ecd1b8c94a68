// Large work arrays of trivial records, allocated zeroed. A search sets up
// its slots and merge area (hundreds of megabytes with large capacities) for
// every query, so zeroing must not cost a pass over the memory: arrays from
// kMappedFromBytes on are anonymous mappings, whose pages the kernel hands out
// zeroed only when first touched, and go back to it when freed. (calloc would
// do the same only while its mapping threshold has not grown past the array:
// once it has, every query paid a memset of the whole area.) A failed
// allocation is an ordinary null rather than an exception.
//
// A freed mapping is not unmapped but emptied (its touched pages go back to
// the kernel and read as zeros again) and kept by the thread for the next
// array of its size: unmapping also frees the page tables, which makes the
// kernel interrupt every processor the process has run on, for every array
// of every query.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace qav {

// Arrays of this many bytes or more are mapped rather than taken from the
// heap. The merge area's two tag bitmaps (a megabyte each by default) are
// among them: most queries never touch them, and from the heap every query
// paid for clearing them.
constexpr size_t kMappedFromBytes = size_t{1} << 18;

// Bytes a thread keeps written (not emptied) in the mappings of uncleared
// arrays it freed; past them, such a mapping is emptied as any other.
constexpr size_t kKeptWrittenBytes = size_t{256} << 20;

// A mapping of exactly bytes bytes kept by this thread, or null: an emptied
// one, or, when written is true, preferably one an uncleared array left as
// it was, whose bytes that may be written go to *writtenBytes (0 for an
// emptied one).
void* TakeKeptMapping(size_t bytes, bool written, size_t* writtenBytes);
// Keeps a mapping for TakeKeptMapping, emptied (written is 0) or as it is
// when the thread's written kept bytes leave room for written more; unmaps
// it when the thread keeps enough or it cannot be emptied.
void KeepOrUnmap(void* block, size_t bytes, size_t written);

// Keeps for TakeKeptMapping a mapping none of whose pages was written since
// it was taken emptied or made: it reads as zeros as it is, and is kept so
// without the call that empties a mapping; unmaps it when the thread keeps
// enough.
void KeepUnwritten(void* block, size_t bytes);

// Frees a block by the way it was allocated: a mapping when mappedBytes is
// not 0, else returned to the heap.
struct ZeroedDeleter {
    size_t mappedBytes = 0;
    // An uncleared array's (MakeUnclearedArray): the bytes from its start
    // that may have been written, which its thread may keep as they are.
    bool uncleared = false;
    size_t writtenBytes = 0;
    void operator()(void* block) const {
        if (mappedBytes > 0) {
            // An uncleared mapping is never kept as emptied unless emptied.
            KeepOrUnmap(block, mappedBytes, uncleared ? std::max<size_t>(writtenBytes, 1) : 0);
        } else {
            std::free(block);
        }
    }
};

template <typename T>
using ZeroedArray = std::unique_ptr<T[], ZeroedDeleter>;

// Null when count is 0 or memory is short.
template <typename T>
ZeroedArray<T> MakeZeroedArray(size_t count) {
    static_assert(std::is_trivial_v<T>, "zero bytes must be a valid T");
    if (count == 0 || count > SIZE_MAX / sizeof(T)) return nullptr;
    const size_t bytes = count * sizeof(T);
    if (bytes < kMappedFromBytes) return ZeroedArray<T>(static_cast<T*>(std::calloc(count, sizeof(T))));
    void* block = TakeKeptMapping(bytes, false, nullptr);
    if (!block) block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    return ZeroedArray<T>(static_cast<T*>(block), ZeroedDeleter{bytes});
}

// An array whose entries the owner writes before it reads them (a result's
// hits past its count are never read): from kMappedFromBytes on, it may be a
// mapping that an earlier uncleared array of its size on this thread left
// written, so that a query filling a large result finds its pages in place
// instead of faulting each in zeroed again. The owner tells how far it wrote
// (NoteWritten) before the array is freed; the thread keeps that much of
// such mappings written, kKeptWrittenBytes in all.
template <typename T>
ZeroedArray<T> MakeUnclearedArray(size_t count) {
    static_assert(std::is_trivial_v<T>, "any bytes must be a valid T");
    if (count == 0 || count > SIZE_MAX / sizeof(T)) return nullptr;
    const size_t bytes = count * sizeof(T);
    if (bytes < kMappedFromBytes) return ZeroedArray<T>(static_cast<T*>(std::malloc(bytes)));
    size_t written = 0;
    void* block = TakeKeptMapping(bytes, true, &written);
    if (!block) block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    return ZeroedArray<T>(static_cast<T*>(block), ZeroedDeleter{bytes, true, written});
}

// Frees a zeroed array none of whose entries was written since it was made
// (its mapping goes back to the thread as it is).
template <typename T>
void FreeUnwritten(ZeroedArray<T>& array) {
    const ZeroedDeleter deleter = array.get_deleter();
    if (!array || deleter.mappedBytes == 0 || deleter.uncleared) {
        array.reset();
        return;
    }
    KeepUnwritten(array.release(), deleter.mappedBytes);
}

// Tells an uncleared array's deleter that its first count entries may have
// been written.
template <typename T>
void NoteWritten(ZeroedArray<T>& array, size_t count) {
    ZeroedDeleter& deleter = array.get_deleter();
    deleter.writtenBytes = std::max(deleter.writtenBytes, std::min(count * sizeof(T), deleter.mappedBytes));
}

}  // namespace qav
