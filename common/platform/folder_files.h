// The regular files directly in a folder, from one listing of it. A start asks
// after some fifty files of an index folder by name; a status call each walks
// the path and enters the kernel fifty times, where the listing takes a few
// calls. Whatever the listing cannot vouch for (a link, an entry of unknown
// type, a path outside the folder, a folder that cannot be listed) is asked
// after by its own status call, as before.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz {

class FolderFiles {
public:
    explicit FolderFiles(const std::string& folder);
    // The sorted names point into the listing's own text.
    FolderFiles(const FolderFiles&) = delete;
    FolderFiles& operator=(const FolderFiles&) = delete;

    // Whether path names a regular file (following links), as zq_isfile.
    bool IsFile(const std::string& path) const;

private:
    // Whether list holds name as one of its entries.
    static bool Lists(const std::string& list, std::string_view name);

    std::string prefix_;  // the folder and "/"
    bool listed_ = false;
    // The names, each followed by a NUL, one text for all: a start makes no
    // heap block per name.
    std::string regular_;
    std::string unsure_;  // links and entries of unknown type
    // The regular files' names in regular_, sorted: a start asks after some
    // seventy names, each found in a few comparisons instead of a search of
    // the whole text.
    std::vector<std::string_view> sorted_;
};

}  // namespace qz
