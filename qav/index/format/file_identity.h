// What the system says of a file without reading it: its size, its
// modification and change times to the nanosecond and where it lives
// (device, inode). Any write to the file, a replacement by another file or a
// copy changes it: the change time is set by the system at every write,
// rename or change of the file's times, and cannot be set back by a user.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace qav {

struct FileIdentity {
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;
    uint64_t device = 0;
    uint64_t inode = 0;

    bool operator==(const FileIdentity& other) const;
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// The identity of the regular file at path; false when there is none.
bool IdentityOfPath(const std::string& path, FileIdentity& identity);
// The identity of the open regular file fd; false when it cannot be taken.
bool IdentityOfOpenFile(int fd, FileIdentity& identity);
// The identity of a regular file from what the system said of it; false
// when it is no regular file.
bool IdentityOfStatus(const struct stat& status, FileIdentity& identity);

// The system clock as the file system stamps change times with it (its last
// tick, not the finer time between ticks).
timespec FileClockNow();

// Whether every later change of the file is sure to change its identity,
// when the file was found so after the file clock read lookedAt: its change
// time must lie before that tick, since a write within the same tick as the
// one that made the file may leave the change time as it was. Times on whole
// seconds (file systems that keep no finer ones) must lie two seconds back.
bool ChangesShowAfter(const FileIdentity& identity, const timespec& lookedAt);

}  // namespace qav
