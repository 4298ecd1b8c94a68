// What all query programs of the process together may keep in a save
// folder: a bound per program (save_quota.h) leaves a disk open to many
// programs from many clients, so the folder as a whole has one too.
//
// Every write counts the folder's bytes and files on the disk, holding a
// lock on the folder (flock) that every writer takes, so that the services
// and threads sharing a folder never pass its limits together and room made
// by hand is found at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qav {

// Bytes and regular files the folder may hold in all ("SaveFolderLimitMB"
// and "SaveFolderFileLimit" of "SizeInfo").
struct SaveFolderLimits {
    size_t bytes = 0;
    size_t files = 0;
};

enum class FolderAppend {
    kWritten,
    kFolderFull,  // nothing written: the folder would pass its limits
    kFailed,      // the file did not open or take the text
};

// Appends text to folder/name when the folder stays within limits with it.
// A write that fails (a full disk) leaves the file as it was: a file it made
// is removed, one it grew is cut back.
FolderAppend AppendWithinFolderLimits(const std::string& folder, const std::string& name, std::string_view text,
                                      const SaveFolderLimits& limits);

// Removes folder/name; false when it could not be removed.
bool RemoveFromSaveFolder(const std::string& folder, const std::string& name);

}  // namespace qav
