/*
 * Drops a file's cached pages with posix_fadvise, and tests for huge-piece caching by dropping the
 * file's first huge page, reading it back through a mapping, and asking how it is mapped.
 */
#include "common/platform/file_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "common/platform/huge_pages.h"
#include "common/platform/mapped_file.h"

namespace qz {

void DropCachedFilePages(int fd, size_t offset, size_t bytes) {
    static_cast<void>(posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(bytes), POSIX_FADV_DONTNEED));
}

bool FileCachedInHugePiecesOnRead(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    MappedFile mapping;
    bool huge = false;
    if (mapping.OpenDescriptor(fd, true) && mapping.size() >= kHugePageBytes) {
        DropCachedFilePages(fd, 0, kHugePageBytes);
        TouchWholeHugePages(mapping.data(), kHugePageBytes);
        // Counts as huge only when at least one whole huge page of file bytes is mapped huge; an
        // unknown answer of -1 gives false.
        huge = FileBytesMappedByHugePages({{mapping.data(), mapping.size()}})[0] >= int64_t{kHugePageBytes};
    }
    close(fd);
    return huge;
}

}  // namespace qz
