// What all query programs of the process together may keep in a save
// folder: a bound per program (save_quota.h) leaves a disk open to many
// programs from many clients, so the folder as a whole has one too.
//
// The folder's bytes and files are counted from the disk when it is first
// written to, and kept up to date by every write and removal made here. A
// write that would not fit counts the folder again (at most once a second),
// so that room made by hand is found.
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
// Writes to one folder are made one at a time, so that programs running at
// once never pass the limits together.
FolderAppend AppendWithinFolderLimits(const std::string& folder, const std::string& name, std::string_view text,
                                      const SaveFolderLimits& limits);

// Removes folder/name; false when it could not be removed.
bool RemoveFromSaveFolder(const std::string& folder, const std::string& name);

}  // namespace qav
