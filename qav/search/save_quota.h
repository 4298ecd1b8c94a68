// What one query program may write to the save folder: a program from
// outside could otherwise fill the disk through Save. The folder as a whole
// has bounds of its own, for all programs together (save_folder_budget.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "qav/search/save_folder_budget.h"

namespace qav {

class CSizeInfo;

// The bounds of one program: bytes written in all, and distinct files
// written to ("SaveLimitMB" and "SaveFileLimit" of "SizeInfo"); and those
// of the save folder.
struct SaveLimits {
    size_t bytes = 0;
    size_t files = 0;
    SaveFolderLimits folder;
};
SaveLimits SaveLimitsOf(const CSizeInfo& sizes);

// Counts what a program wrote and writes only what fits the bounds.
class SaveQuota {
public:
    // Appends text to folder/name. False when nothing was written: an empty
    // folder, a name that is not plain (IsPlainFileName), a file that does
    // not open, or a write past a bound. A write past a bound is refused on
    // its own: the program goes on, and a later write that fits is made.
    // The program's first such refusal is logged.
    bool Append(const std::string& folder, const std::string& name, std::string_view text,
                const SaveLimits& limits);
    // Bytes the program may still write.
    size_t BytesLeft(const SaveLimits& limits) const { return limits.bytes - std::min(limits.bytes, m_bytes); }
    // Why the last Append wrote nothing when a bound refused it; empty after
    // a write or another failure.
    const std::string& Passed() const { return m_passed; }

private:
    void Refuse(std::string why, const std::string& path);

    size_t m_bytes = 0;
    std::set<std::string> m_files;
    std::string m_passed;
    bool m_refusalLogged = false;
};

}  // namespace qav
