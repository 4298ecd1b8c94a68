/*
 * Builds a FileIdentity from what stat or fstat report of a regular file, compares two identities,
 * and reads the file clock. IdentityOfPath and IdentityOfOpenFile both pass through
 * IdentityOfStatus, which refuses anything but a regular file before FromStat copies the fields.
 * ChangesShowAfter needs a lookedAt taken from FileClockNow before the file was examined.
 */
#include "qav/index/format/file_identity.h"

#include <sys/stat.h>

#include <tuple>

namespace qav {

namespace {

void FromStat(const struct stat& info, FileIdentity& identity) {
    identity.size = static_cast<int64_t>(info.st_size);
    identity.modifiedSeconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
    identity.changedSeconds = static_cast<int64_t>(info.st_ctim.tv_sec);
    identity.changedNanoseconds = static_cast<int64_t>(info.st_ctim.tv_nsec);
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.inode = static_cast<uint64_t>(info.st_ino);
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity& other) const {
    auto fields = [](const FileIdentity& f) {
        // std::tie compares all seven fields, so any one differing makes identities unequal; a
        // field added to FileIdentity must be added here too.
        return std::tie(f.size, f.modifiedSeconds, f.modifiedNanoseconds, f.changedSeconds, f.changedNanoseconds,
                        f.device, f.inode);
    };
    return fields(*this) == fields(other);
}

bool IdentityOfStatus(const struct stat& status, FileIdentity& identity) {
    // A directory, pipe or device gives false and leaves identity as it was.
    if (!S_ISREG(status.st_mode)) return false;
    FromStat(status, identity);
    return true;
}

bool IdentityOfPath(const std::string& path, FileIdentity& identity) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && IdentityOfStatus(info, identity);
}

bool IdentityOfOpenFile(int fd, FileIdentity& identity) {
    struct stat info;
    return fstat(fd, &info) == 0 && IdentityOfStatus(info, identity);
}

timespec FileClockNow() {
    timespec now{};
#ifdef CLOCK_REALTIME_COARSE
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
    // Without the tick clock, a second back stays behind any tick.
    clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec -= 1;
#endif
    return now;
}

bool ChangesShowAfter(const FileIdentity& identity, const timespec& lookedAt) {
    const bool wholeSeconds = identity.changedNanoseconds == 0 && identity.modifiedNanoseconds == 0;
    // With lookedAt 100.5 s, a change time of 99.0 s with both nanoseconds zero is checked against
    // 98.5 s and fails, while 99.3 s is checked against 100.5 s and passes.
    const int64_t before = static_cast<int64_t>(lookedAt.tv_sec) - (wholeSeconds ? 2 : 0);
    return std::make_pair(identity.changedSeconds, identity.changedNanoseconds) <
           std::make_pair(before, static_cast<int64_t>(lookedAt.tv_nsec));
}

}  // namespace qav
