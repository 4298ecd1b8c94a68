/*
 * Turns configured bounds into SaveLimits and makes SaveQuota::Append test a program's own bounds
 * before the folder's. Append checks the name, then the program's byte total, then its count of
 * distinct files, and only then hands the write to AppendWithinFolderLimits, which locks and
 * counts the folder. The program's counters grow only after a written result.
 */
#include "qav/search/save_quota.h"

#include <atomic>
#include <chrono>

#include "qav/index/base/config.h"
#include "qav/index/base/qav_log.h"
#include "qav/search/saved_results.h"

namespace qav {

namespace {

// A bound configured as 0 or less keeps its default.
size_t PositiveOr(int32_t value, int32_t fallback) { return static_cast<size_t>(value > 0 ? value : fallback); }

// Refusals are logged at most once a second in all, so that many programs
// refused at once cannot fill the log.
bool MayLogRefusal() {
    static std::atomic<int64_t> lastSecond{-1};
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    // The first caller in a given second swaps in that second and logs; later callers in the same
    // second get it back and stay silent.
    return lastSecond.exchange(now) != now;
}

}  // namespace

SaveLimits SaveLimitsOf(const CSizeInfo& sizes) {
    static const CSizeInfo defaults;
    SaveLimits limits;
    // Megabytes to bytes: 5 becomes 5 << 20 = 5242880.
    limits.bytes = PositiveOr(sizes.SaveLimitMB, defaults.SaveLimitMB) << 20;
    limits.files = PositiveOr(sizes.SaveFileLimit, defaults.SaveFileLimit);
    limits.folder.bytes = PositiveOr(sizes.SaveFolderLimitMB, defaults.SaveFolderLimitMB) << 20;
    limits.folder.files = PositiveOr(sizes.SaveFolderFileLimit, defaults.SaveFolderFileLimit);
    return limits;
}

void SaveQuota::Refuse(std::string why, const std::string& path) {
    m_passed = std::move(why);
    // Set even when MayLogRefusal declines, so this object's later refusals are never logged.
    if (m_refusalLogged) return;
    m_refusalLogged = true;
    if (MayLogRefusal()) QavLog("Save of %s refused: %s\n", path.c_str(), m_passed.c_str());
}

bool SaveQuota::Append(const std::string& folder, const std::string& name, std::string_view text,
                       const SaveLimits& limits) {
    m_passed.clear();
    if (folder.empty() || !IsPlainFileName(name)) return false;
    const std::string path = folder + "/" + name;
    // BytesLeft stops at zero, so once the bound is reached any non-empty text is refused.
    if (text.size() > BytesLeft(limits)) {
        Refuse("save limit: a query program writes at most " + std::to_string(limits.bytes >> 20) +
                   " MB to the save folder",
               path);
        return false;
    }
    // A name this program wrote before takes no new file slot.
    const bool newFile = m_files.count(name) == 0;
    if (newFile && m_files.size() >= limits.files) {
        Refuse("save limit: a query program writes to at most " + std::to_string(limits.files) +
                   " files of the save folder",
               path);
        return false;
    }
    switch (AppendWithinFolderLimits(folder, name, text, limits.folder)) {
        case FolderAppend::kWritten:
            if (newFile) m_files.insert(name);
            m_bytes += text.size();
            return true;
        case FolderAppend::kFolderFull:
            Refuse("save limit: the save folder holds at most " + std::to_string(limits.folder.bytes >> 20) +
                       " MB in " + std::to_string(limits.folder.files) + " files",
                   path);
            return false;
        case FolderAppend::kFailed:
            // m_passed stays empty here, so Passed tells a failure from a refusal.
            break;
    }
    return false;
}

}  // namespace qav
