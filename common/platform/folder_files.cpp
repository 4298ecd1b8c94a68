/*
 * Lists a folder once with getdents64, putting regular names and unsure names (links or unknown
 * types) into separate NUL-separated texts, then sorts views of the regular names. IsFile answers
 * from the listing only for plain names directly in the folder that the listing is sure of, and
 * asks zq_isfile about everything else.
 */
#include "common/platform/folder_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "common/platform/zq_files.h"

namespace qz {

FolderFiles::FolderFiles(const std::string& folder) : prefix_(folder + "/") {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // On the stack: a listing of an index folder fills a few kilobytes, and
    // fresh heap pages cost more than the calls saved.
    alignas(dirent64) char buffer[8192];
    ssize_t filled = 0;
    // The loop ends on 0 at the end of the listing or on -1 at an error; listed_ is set only for a
    // complete listing, so after an error every question goes to zq_isfile.
    while ((filled = getdents64(fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < filled;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            // Records vary in length; d_reclen is the step to the next one.
            at += entry->d_reclen;
            // Folders and other types go into neither list, so IsFile answers false for them.
            std::string* list = entry->d_type == DT_REG ? &regular_
                                : entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN ? &unsure_
                                                                                          : nullptr;
            if (list) list->append(entry->d_name).push_back('\0');
        }
    }
    listed_ = filled == 0;
    close(fd);
    // The views are made only after regular_ is complete, because appending could move its text.
    // Each name ends in a NUL, so the last find lands on the final byte and at becomes the size.
    for (size_t at = 0; at < regular_.size(); at = regular_.find('\0', at) + 1)
        sorted_.emplace_back(regular_.c_str() + at);
    std::sort(sorted_.begin(), sorted_.end());
}

bool FolderFiles::IsFile(const std::string& path) const {
    // The min keeps substr from throwing when path is shorter than the prefix.
    const std::string_view name = std::string_view(path).substr(std::min(prefix_.size(), path.size()));
    const bool inFolder = listed_ && path.compare(0, prefix_.size(), prefix_) == 0 && !name.empty() &&
                          name.find('/') == std::string_view::npos;
    // With prefix "idx/", "idx/a.bin" is looked up as "a.bin"; "idx/sub/a" holds a '/', so it is
    // asked after by status.
    if (!inFolder || Lists(unsure_, name)) return zq_isfile(path.c_str()) != 0;
    return std::binary_search(sorted_.begin(), sorted_.end(), name);
}

bool FolderFiles::Lists(const std::string& list, std::string_view name) {
    for (size_t at = list.find(name); at != std::string::npos; at = list.find(name, at + 1)) {
        // A match must be a whole entry: "ab" is found inside "cab" but is rejected because 'c'
        // comes before it; the string's final NUL ends the last entry.
        const bool starts = at == 0 || list[at - 1] == '\0';
        if (starts && list[at + name.size()] == '\0') return true;
    }
    return false;
}

}  // namespace qz
