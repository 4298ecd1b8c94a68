/*
 * Keeps a set of open files and maps all of them at the first call of Mappings, under a mutex,
 * with an atomic flag that lets later calls return the mappings without locking; Open and Close
 * clear both files and mappings.
 */
#include "common/platform/mapped_on_use.h"

namespace qz {

MappedOnUse& MappedOnUse::operator=(MappedOnUse&& other) noexcept {
    if (this != &other) {
        files_ = std::move(other.files_);
        mappings_ = std::move(other.mappings_);
        mapFailed_ = other.mapFailed_;
        // The flag moves with the mappings so that they are not made again, and then other is
        // emptied and marked unmapped.
        mapped_.store(other.mapped_.load(std::memory_order_acquire), std::memory_order_release);
        other.Close();
    }
    return *this;
}

bool MappedOnUse::Open(const std::vector<std::string>& paths) {
    Close();
    // When a file fails, the local vector closes those already opened, and files_ stays empty from
    // Close.
    std::vector<PositionedFile> files(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        if (!files[i].Open(paths[i])) return false;
    files_ = std::move(files);
    return true;
}

void MappedOnUse::Open(std::vector<PositionedFile> files) {
    Close();
    files_ = std::move(files);
}

void MappedOnUse::Close() {
    mappings_.clear();
    files_.clear();
    mapFailed_ = false;
    mapped_.store(false, std::memory_order_release);
}

const std::vector<MappedFile>& MappedOnUse::Mappings() const {
    // Acquire pairs with the release below, so a reader seeing true also sees mappings_ filled.
    if (mapped_.load(std::memory_order_acquire)) return mappings_;
    std::lock_guard<std::mutex> lock(mapping_);
    // Checked again under the lock: another thread may have mapped while this one waited.
    if (!mapped_.load(std::memory_order_relaxed)) {
        std::vector<MappedFile> mappings(files_.size());
        for (size_t i = 0; i < files_.size(); ++i)
            if (!mappings[i].Open(files_[i])) mapFailed_ = true;
        mappings_ = std::move(mappings);
        mapped_.store(true, std::memory_order_release);
    }
    return mappings_;
}

}  // namespace qz
