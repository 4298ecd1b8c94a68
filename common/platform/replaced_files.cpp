#include "common/platform/replaced_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace qz {

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

bool ReplacedFiles::Failed(const std::string& target) {
    failure_ = "cannot replace " + target + ": " + std::strerror(errno);
    return false;
}

ReplacedFiles::ReplacedFiles(std::vector<std::string> targets) : targets_(std::move(targets)) {
    for (size_t i = 0; i < targets_.size(); ++i) std::remove(Part(i).c_str());
}

ReplacedFiles::~ReplacedFiles() {
    for (size_t i = 0; i < targets_.size(); ++i) std::remove(Part(i).c_str());
}

bool ReplacedFiles::Replace() {
    const std::string& index = targets_[0];
    if (!Exists(Part(0))) {
        errno = ENOENT;
        return Failed(index);
    }
    const std::string aside = index + ".old";
    const bool hadIndex = std::rename(index.c_str(), aside.c_str()) == 0;
    size_t changed = 0;
    for (size_t i = 1; i < targets_.size(); ++i) {
        const bool written = Exists(Part(i));
        if (!written && !Exists(targets_[i])) continue;
        const int result =
            written ? std::rename(Part(i).c_str(), targets_[i].c_str()) : std::remove(targets_[i].c_str());
        if (result != 0) {
            const int reason = errno;
            // With no data file changed yet the old set still matches;
            // otherwise the old index stays aside under ".old".
            if (changed == 0 && hadIndex) std::rename(aside.c_str(), index.c_str());
            errno = reason;
            return Failed(targets_[i]);
        }
        ++changed;
    }
    // The old index goes only once the new one is in its place.
    if (std::rename(Part(0).c_str(), index.c_str()) != 0) return Failed(index);
    std::remove(aside.c_str());
    return true;
}

}  // namespace qz
