// A whole file mapped read-only into memory, unmapped by its owner's scope.
// Readers of many small records at random places (a search's field records)
// take them straight from the mapping instead of a seek and a read each, and
// several threads may read one mapping at once without a lock.
#pragma once

#include <cstddef>
#include <string>

namespace qz {

class PositionedFile;

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile() { Close(); }
    MappedFile(MappedFile&& other) noexcept { *this = std::move(other); }
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the file at path (an empty file maps to no bytes); false when it
    // cannot be opened, measured or mapped. With alignToHugePages the
    // mapping starts on a huge page boundary and is advised to use them: the
    // system then maps file pages it caches in huge pieces whole, one fault
    // and one translation entry for 2 MB (and reads the file in such pieces
    // where it must read it for the mapping).
    bool Open(const std::string& path, bool alignToHugePages = false);
    // Maps the file open in file as it measured it, so that a reader may check
    // a header with a read call before it maps, without opening the file
    // twice; false when it cannot be mapped.
    bool Open(const PositionedFile& file);
    // Maps the whole file open for reading at fd, as Open(path) does; the
    // descriptor stays the caller's.
    bool OpenDescriptor(int fd, bool alignToHugePages);
    // Unmaps the file; see LeaveInHugePiecesOnClose.
    void Close();
    // Has Close, where this mapping (made on huge page boundaries) mapped any
    // of the file's whole huge pages by small pages, drop the file's cached
    // pages that no mapping holds, reopening it at path. The system had cached
    // them in small pieces (after a copy, a write or a read call), and kept so
    // every mapping pays a fault for each few 4 KB pages it reads, dear on a
    // virtual machine; dropped, the next mapping on huge page boundaries reads
    // them in huge pieces, one fault each 2 MB from then on. Only for systems
    // that cache files read so in huge pieces, which the caller knows: others
    // would read them from disk again at every mapping.
    void LeaveInHugePiecesOnClose(std::string path) { leave_in_huge_pieces_ = std::move(path); }
    // For a process about to end: closes the mapping only where Close drops
    // the file's cached pages (see LeaveInHugePiecesOnClose), which the
    // process's end would not, and leaves any other to that end, which takes
    // mappings back for much less than unmapping them one at a time.
    void CloseWhereItDropsCachedPages();

    // Whether the system's file cache holds none of the file's pages.
    bool NoneCached() const;

    const unsigned char* data() const { return data_; }
    size_t size() const { return size_; }
    // The length bytes at offset, or null when the file ends before them.
    const unsigned char* At(size_t offset, size_t length) const {
        return offset <= size_ && length <= size_ - offset ? data_ + offset : nullptr;
    }

private:
    // Maps size bytes of the open file fd (none when size is 0).
    bool Map(int fd, size_t size, bool alignToHugePages);
    // Whether Close drops the file's cached pages.
    bool DropsCachedPagesOnClose() const;
    // Close, dropping the file's cached pages (at its path) when asked.
    void Unmap(bool dropCachedPages);

    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
    std::string leave_in_huge_pieces_;  // the file's path, or empty
};

}  // namespace qz
