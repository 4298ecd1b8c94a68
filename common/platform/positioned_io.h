// Whole reads and writes at a position of a file descriptor. They do not move
// the descriptor's file position, so that several threads may read or write
// one file at once; a short transfer or an interrupted call is continued.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace qz {

// Reads as much of size bytes as the file holds from at on: their count, or
// -1 when a read fails.
inline ssize_t ReadUpTo(int fd, void* out, size_t size, int64_t at) {
    auto* bytes = static_cast<unsigned char*>(out);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, bytes + got, size - got, static_cast<off_t>(at + static_cast<int64_t>(got)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// False when the file ends before `size` bytes or a read fails.
inline bool ReadAt(int fd, void* out, size_t size, int64_t at) {
    return ReadUpTo(fd, out, size, at) == static_cast<ssize_t>(size);
}

// False when a write fails or writes nothing.
inline bool WriteAt(int fd, const void* data, size_t size, int64_t at) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = pwrite(fd, bytes, size, static_cast<off_t>(at));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<size_t>(written);
        at += written;
    }
    return true;
}

}  // namespace qz
