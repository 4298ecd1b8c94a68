// Files opened at once and mapped only when a reader first asks for their
// bytes in memory. A start that maps files a short query never reads pays a
// map call for each and an unmap call at the end; on a virtual machine those
// weigh as much as the query's own reads. The files stay open from the start,
// so the mappings, made later, hold the very files the start opened (and,
// for an index, verified), even when they were replaced or removed since.
// Several threads may ask at once: one maps, the others wait for it.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/platform/mapped_file.h"
#include "common/platform/positioned_file.h"

namespace qz {

class MappedOnUse {
public:
    MappedOnUse() = default;
    ~MappedOnUse() = default;
    // Moves are for owners setting up or handing on files that no reader
    // uses at the time.
    MappedOnUse(MappedOnUse&& other) noexcept { *this = std::move(other); }
    MappedOnUse& operator=(MappedOnUse&& other) noexcept;
    MappedOnUse(const MappedOnUse&) = delete;
    MappedOnUse& operator=(const MappedOnUse&) = delete;

    // Opens and measures the files at paths, in their order; false when one
    // cannot be opened or measured (then none is kept open).
    bool Open(const std::vector<std::string>& paths);
    // Keeps files the caller opened, in their order.
    void Open(std::vector<PositionedFile> files);
    // Closes the files and drops the mappings; no reader may hold them.
    void Close();

    size_t size() const { return files_.size(); }
    // The open file i, for reads at a position.
    const PositionedFile& file(size_t i) const { return files_[i]; }
    // The mappings of the files, in their order, made at the first call; a
    // file that cannot be mapped (the system has no room) maps to no bytes,
    // which readers take as records they cannot read, and the failure is
    // told by mapFailed().
    const std::vector<MappedFile>& Mappings() const;
    // Whether a file could not be mapped at the first call of Mappings().
    bool mapFailed() const { return mapFailed_; }

private:
    std::vector<PositionedFile> files_;
    mutable std::vector<MappedFile> mappings_;
    mutable std::atomic<bool> mapped_{false};
    mutable std::mutex mapping_;
    mutable bool mapFailed_ = false;
};

}  // namespace qz
