// What one query program may write to the save folder: a program from
// outside could otherwise fill the disk through Save.
#pragma once

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace qav {

class CSizeInfo;

// The bounds of one program: bytes written in all, and distinct files
// written to ("SaveLimitMB" and "SaveFileLimit" of "SizeInfo").
struct SaveLimits {
    size_t bytes = 0;
    size_t files = 0;
};
SaveLimits SaveLimitsOf(const CSizeInfo& sizes);

// Counts what a program wrote and writes only what fits its bounds.
class SaveQuota {
public:
    // Appends text to folder/name. False when nothing was written: an empty
    // folder, a name that is not plain (IsPlainFileName), a file that does
    // not open, or a write past a bound; the last is kept as Passed.
    bool Append(const std::string& folder, const std::string& name, std::string_view text,
                const SaveLimits& limits);
    // Bytes the program may still write.
    size_t BytesLeft(const SaveLimits& limits) const { return limits.bytes - std::min(limits.bytes, m_bytes); }
    // The message of the bound the program passed; empty while within them.
    const std::string& Passed() const { return m_passed; }

private:
    size_t m_bytes = 0;
    std::set<std::string> m_files;
    std::string m_passed;
};

}  // namespace qav
