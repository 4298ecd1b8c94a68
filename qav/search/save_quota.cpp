#include "qav/search/save_quota.h"

#include <cstdio>

#include "common/platform/file_handle.h"
#include "qav/index/base/config.h"
#include "qav/search/saved_results.h"

namespace qav {

SaveLimits SaveLimitsOf(const CSizeInfo& sizes) {
    static const CSizeInfo defaults;
    const int32_t megabytes = sizes.SaveLimitMB > 0 ? sizes.SaveLimitMB : defaults.SaveLimitMB;
    const int32_t files = sizes.SaveFileLimit > 0 ? sizes.SaveFileLimit : defaults.SaveFileLimit;
    return {static_cast<size_t>(megabytes) << 20, static_cast<size_t>(files)};
}

bool SaveQuota::Append(const std::string& folder, const std::string& name, std::string_view text,
                       const SaveLimits& limits) {
    if (folder.empty() || !IsPlainFileName(name) || !m_passed.empty()) return false;
    if (text.size() > BytesLeft(limits)) {
        m_passed = "save limit: a query program writes at most " + std::to_string(limits.bytes >> 20) +
                   " MB to the save folder";
        return false;
    }
    const bool newFile = m_files.count(name) == 0;
    if (newFile && m_files.size() >= limits.files) {
        m_passed = "save limit: a query program writes to at most " + std::to_string(limits.files) +
                   " files of the save folder";
        return false;
    }
    qz::FileHandle file(std::fopen((folder + "/" + name).c_str(), "ab+"));
    if (!file) return false;
    if (newFile) m_files.insert(name);
    m_bytes += text.size();
    std::fwrite(text.data(), 1, text.size(), file.get());
    return qz::CloseFile(file);
}

}  // namespace qav
