#include "common/platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "common/platform/file_cache.h"
#include "common/platform/huge_pages.h"
#include "common/platform/positioned_file.h"

namespace qz {

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        Close();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        leave_in_huge_pieces_ = std::exchange(other.leave_in_huge_pieces_, std::string());
    }
    return *this;
}

namespace {

// A free range of bytes starting on a huge page boundary, reserved without
// memory; null when the address space has none.
void* ReserveHugeAligned(size_t bytes) {
    const size_t spare = kHugePageBytes;
    void* raw = mmap(nullptr, bytes + spare, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePageBytes - 1) & ~uintptr_t{kHugePageBytes - 1};
    if (aligned > start) munmap(raw, aligned - start);
    // The rest after the file's last page goes back: an unmapping must
    // start on a page, and one that started inside the last page was
    // refused, leaving up to 2 MB of address space held at every mapping.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t tail = (aligned + bytes + page - 1) & ~(page - 1);
    const uintptr_t end = (start + bytes + spare + page - 1) & ~(page - 1);
    if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
    return reinterpret_cast<void*>(aligned);
}

}  // namespace

bool MappedFile::Open(const std::string& path, bool alignToHugePages) {
    Close();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = OpenDescriptor(fd, alignToHugePages);
    close(fd);  // the mapping keeps the file
    return ok;
}

bool MappedFile::OpenDescriptor(int fd, bool alignToHugePages) {
    Close();
    struct stat status {};
    return fstat(fd, &status) == 0 && status.st_size >= 0 &&
           Map(fd, static_cast<size_t>(status.st_size), alignToHugePages);
}

bool MappedFile::Open(const PositionedFile& file) {
    Close();
    return file.descriptor() >= 0 && Map(file.descriptor(), static_cast<size_t>(file.size()), false);
}

bool MappedFile::Map(int fd, size_t size, bool alignToHugePages) {
    if (size == 0) return true;
    // The file's mapping takes the reservation's place exactly.
    void* at = alignToHugePages ? ReserveHugeAligned(size) : nullptr;
    void* bytes = mmap(at, size, PROT_READ, MAP_SHARED | (at ? MAP_FIXED : 0), fd, 0);
    if (bytes == MAP_FAILED) {
        if (at) munmap(at, size);
        return false;
    }
    if (at) madvise(bytes, size, MADV_HUGEPAGE);
    data_ = static_cast<const unsigned char*>(bytes);
    size_ = size;
    return true;
}

bool MappedFile::NoneCached() const {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> cached((size_ + page - 1) / page);
    if (cached.empty()) return true;
    if (mincore(const_cast<unsigned char*>(data_), size_, cached.data()) != 0) return false;
    for (unsigned char state : cached)
        if (state & 1) return false;
    return true;
}

namespace {

// Whether a mapping on huge page boundaries maps any of the first whole
// bytes of its file by small pages.
bool MapsSmallPages(const unsigned char* data, size_t whole) {
    // One the address space had no aligned room for maps small pages only.
    if (whole == 0 || reinterpret_cast<uintptr_t>(data) % kHugePageBytes != 0) return false;
    const FileMappedBytes mapped = FileBytesMappedIn({data, whole});
    return mapped.all > mapped.huge;
}

}  // namespace

bool MappedFile::DropsCachedPagesOnClose() const {
    return data_ && !leave_in_huge_pieces_.empty() && MapsSmallPages(data_, size_ / kHugePageBytes * kHugePageBytes);
}

void MappedFile::CloseWhereItDropsCachedPages() {
    if (DropsCachedPagesOnClose()) Unmap(true);
}

void MappedFile::Close() { Unmap(DropsCachedPagesOnClose()); }

void MappedFile::Unmap(bool dropCachedPages) {
    const std::string path = std::exchange(leave_in_huge_pieces_, std::string());
    if (data_) munmap(const_cast<unsigned char*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
    if (!dropCachedPages) return;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    DropCachedFilePages(fd);
    close(fd);
}

}  // namespace qz
