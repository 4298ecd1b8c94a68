#include "qav/search/atom/zeroed_array.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace qav {

namespace {

// Mappings a thread keeps, and their bytes: a search's slots and merge area
// hold about fifteen, near a gigabyte of address space with large
// capacities, of which an emptied mapping holds no memory.
constexpr size_t kKeptMappings = 32;
constexpr size_t kKeptBytes = size_t{2} << 30;

// Set once the thread's keeper is destroyed: an array freed after it (by
// an object destroyed later at the thread's or the process's end) is
// unmapped at once.
thread_local bool tl_keeperGone = false;

class KeptMappings {
public:
    ~KeptMappings() {
        tl_keeperGone = true;
        for (const Kept& mapping : kept_) munmap(mapping.block, mapping.bytes);
    }

    void* Take(size_t bytes, bool written, size_t* writtenBytes) {
        // The latest kept of the size; where written content is welcome, a
        // written one before an emptied one.
        auto latest = [&](bool isWritten) {
            for (size_t i = kept_.size(); i-- > 0;)
                if (kept_[i].bytes == bytes && (kept_[i].written > 0) == isWritten) return i;
            return kept_.size();
        };
        size_t pick = written ? latest(true) : kept_.size();
        if (pick == kept_.size()) pick = latest(false);
        if (pick == kept_.size()) return nullptr;
        const Kept mapping = kept_[pick];
        keptBytes_ -= mapping.bytes;
        writtenBytes_ -= mapping.written;
        kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(pick));
        if (writtenBytes) *writtenBytes = mapping.written;
        return mapping.block;
    }

    void KeepOrUnmap(void* block, size_t bytes, size_t written, bool unwritten = false) {
        if (kept_.size() >= kKeptMappings || keptBytes_ + bytes > kKeptBytes) {
            munmap(block, bytes);
            return;
        }
        if (unwritten) {
            kept_.push_back({block, bytes, 0});
            keptBytes_ += bytes;
            return;
        }
        // Emptied, the pages of the mapping read as zeros again, as those
        // of a new one do.
        if (written == 0 || writtenBytes_ + written > kKeptWrittenBytes) {
            if (madvise(block, bytes, MADV_DONTNEED) != 0) {
                munmap(block, bytes);
                return;
            }
            written = 0;
        }
        kept_.push_back({block, bytes, written});
        keptBytes_ += bytes;
        writtenBytes_ += written;
    }

private:
    struct Kept {
        void* block;
        size_t bytes;
        size_t written;  // 0: emptied
    };
    std::vector<Kept> kept_;
    size_t keptBytes_ = 0;
    size_t writtenBytes_ = 0;
};

KeptMappings& ThreadMappings() {
    thread_local KeptMappings mappings;
    return mappings;
}

}  // namespace

void* TakeKeptMapping(size_t bytes, bool written, size_t* writtenBytes) {
    return tl_keeperGone ? nullptr : ThreadMappings().Take(bytes, written, writtenBytes);
}

void KeepOrUnmap(void* block, size_t bytes, size_t written) {
    if (tl_keeperGone) {
        munmap(block, bytes);
        return;
    }
    ThreadMappings().KeepOrUnmap(block, bytes, written);
}

void KeepUnwritten(void* block, size_t bytes) {
    if (tl_keeperGone) {
        munmap(block, bytes);
        return;
    }
    ThreadMappings().KeepOrUnmap(block, bytes, 0, true);
}

}  // namespace qav
