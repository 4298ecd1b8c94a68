// A file kept open for reads at a position, closed by its owner's scope.
// Readers of a few small records scattered over a large file (a page of
// results' document records and texts) read just those bytes instead of
// mapping the file, since every page of a mapping touched for the first time
// costs a fault that on some virtual machines outweighs a read call many
// times over. The reads do not move a file position, so several threads may
// read one file at once without a lock.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qz {

class PositionedFile {
public:
    PositionedFile() = default;
    ~PositionedFile() { Close(); }
    PositionedFile(PositionedFile&& other) noexcept { *this = std::move(other); }
    PositionedFile& operator=(PositionedFile&& other) noexcept;
    PositionedFile(const PositionedFile&) = delete;
    PositionedFile& operator=(const PositionedFile&) = delete;

    // Opens the file at path for reading and measures it; false when it
    // cannot be opened or measured. status, when given, gets what the
    // system said of the open file.
    bool Open(const std::string& path, struct stat* status = nullptr);
    void Close();

    uint64_t size() const { return size_; }
    // The open file's descriptor, -1 when none is open; MappedFile maps it.
    int descriptor() const { return fd_; }
    // Reads the length bytes at offset into out; false when the file ends
    // before them or the read fails.
    bool ReadAt(uint64_t offset, size_t length, void* out) const;
    // Appends the length bytes at offset to *out; false (and *out as it
    // was) when the file ends before them or the read fails.
    bool AppendAt(uint64_t offset, size_t length, std::string* out) const;

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

}  // namespace qz
