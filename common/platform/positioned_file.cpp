/*
 * Owns one read-only descriptor and the size measured at opening; each read is checked against
 * that size before the positioned read, so bytes the file gained later are never read.
 */
#include "common/platform/positioned_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "common/platform/positioned_io.h"

namespace qz {

PositionedFile& PositionedFile::operator=(PositionedFile&& other) noexcept {
    if (this != &other) {
        // This object's own descriptor is closed first, or it would leak.
        Close();
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

bool PositionedFile::Open(const std::string& path, struct stat* status) {
    Close();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat own {};
    // measured is the caller's stat or a local one, so one fstat serves both.
    struct stat& measured = status ? *status : own;
    // fd_ is not set yet, so the descriptor is closed here and the object stays closed.
    if (fstat(fd, &measured) != 0 || measured.st_size < 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(measured.st_size);
    return true;
}

void PositionedFile::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    size_ = 0;
}

bool PositionedFile::ReadAt(uint64_t offset, size_t length, void* out) const {
    // offset <= size_ is tested first, so size_ - offset cannot wrap, where offset + length could
    // overflow: size 8, offset 10 gives false.
    return fd_ >= 0 && offset <= size_ && length <= size_ - offset &&
           qz::ReadAt(fd_, out, length, static_cast<int64_t>(offset));
}

bool PositionedFile::AppendAt(uint64_t offset, size_t length, std::string* out) const {
    if (fd_ < 0 || offset > size_ || length > size_ - offset) return false;
    const size_t before = out->size();
    out->resize(before + length);
    if (ReadAt(offset, length, out->data() + before)) return true;
    // The read went into the grown string in place; on failure it shrinks back to before.
    out->resize(before);
    return false;
}

}  // namespace qz
