#include "qav/search/save_folder_budget.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/platform/file_handle.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace {

struct FolderCount {
    size_t bytes = 0;
    size_t files = 0;
};

// The folder locked against every other writer, whatever process it runs
// in, while the object lives. A folder that cannot be opened is not locked
// (no write will open there either).
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0) return;
        while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) close(fd_);  // which ends the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

// The regular files directly in the folder; a folder that cannot be read
// counts as empty.
FolderCount CountFolder(const std::string& folder) {
    FolderCount count;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code entryError;
        if (!entry->is_regular_file(entryError)) continue;
        const uintmax_t size = entry->file_size(entryError);
        if (entryError) continue;
        count.bytes += static_cast<size_t>(size);
        ++count.files;
    }
    return count;
}

// The size of the regular file at path; false when there is none.
bool RegularFileSize(const std::string& path, size_t& size) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    size = static_cast<size_t>(info.st_size);
    return true;
}

bool Fits(const FolderCount& count, size_t moreBytes, bool newFile, const SaveFolderLimits& limits) {
    if (newFile && count.files >= limits.files) return false;
    return moreBytes <= limits.bytes - std::min(limits.bytes, count.bytes);
}

// Appends text to the file at path; false when not all of it went in.
bool Append(const std::string& path, std::string_view text) {
    qz::FileHandle file(std::fopen(path.c_str(), "ab"));
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    return qz::CloseFile(file) && written;
}

}  // namespace

FolderAppend AppendWithinFolderLimits(const std::string& folder, const std::string& name, std::string_view text,
                                      const SaveFolderLimits& limits) {
    const std::string path = folder + "/" + name;
    const FolderLock lock(folder);
    size_t before = 0;
    const bool existed = RegularFileSize(path, before);
    if (!Fits(CountFolder(folder), text.size(), !existed, limits)) return FolderAppend::kFolderFull;
    if (Append(path, text)) return FolderAppend::kWritten;
    // Part of the text may have gone in before the disk filled: the file is
    // put back as it was, so that a failed Save leaves no trace.
    if (!existed) {
        std::remove(path.c_str());
    } else if (truncate(path.c_str(), static_cast<off_t>(before)) != 0) {
        QavLog("Save of %s failed and left part of its text: %s\n", path.c_str(), std::strerror(errno));
    }
    return FolderAppend::kFailed;
}

bool RemoveFromSaveFolder(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    const FolderLock lock(folder);
    return std::remove(path.c_str()) == 0;
}

}  // namespace qav
