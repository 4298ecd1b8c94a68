#include "qav/search/save_folder_budget.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "common/platform/file_handle.h"

namespace qav {

namespace {

using Clock = std::chrono::steady_clock;

// A full folder is counted again from the disk at most this often.
constexpr auto kRecountInterval = std::chrono::seconds(1);

struct FolderCount {
    size_t bytes = 0;
    size_t files = 0;
    Clock::time_point countedAt;
};

// Folders by their path as configured. The lock is held across each write,
// so that the count and the disk agree whatever runs at once.
std::mutex g_foldersMutex;
std::map<std::string, FolderCount> g_folders;

// The regular files directly in the folder; a folder that cannot be read
// counts as empty (no write will open there either).
FolderCount CountFolder(const std::string& folder) {
    FolderCount count;
    count.countedAt = Clock::now();
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code entryError;
        if (!entry->is_regular_file(entryError)) continue;
        const uintmax_t size = entry->file_size(entryError);
        if (entryError) continue;
        count.bytes += static_cast<size_t>(size);
        ++count.files;
    }
    return count;
}

FolderCount& CountOf(const std::string& folder) {
    const auto [at, added] = g_folders.try_emplace(folder);
    if (added) at->second = CountFolder(folder);
    return at->second;
}

// The size of the regular file at path; false when there is none.
bool RegularFileSize(const std::string& path, size_t& size) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    size = static_cast<size_t>(info.st_size);
    return true;
}

bool Fits(const FolderCount& count, size_t moreBytes, bool newFile, const SaveFolderLimits& limits) {
    if (newFile && count.files >= limits.files) return false;
    return moreBytes <= limits.bytes - std::min(limits.bytes, count.bytes);
}

}  // namespace

FolderAppend AppendWithinFolderLimits(const std::string& folder, const std::string& name, std::string_view text,
                                      const SaveFolderLimits& limits) {
    const std::string path = folder + "/" + name;
    std::lock_guard<std::mutex> hold(g_foldersMutex);
    FolderCount& count = CountOf(folder);
    size_t before = 0;
    const bool existed = RegularFileSize(path, before);
    if (!Fits(count, text.size(), !existed, limits)) {
        if (Clock::now() - count.countedAt < kRecountInterval) return FolderAppend::kFolderFull;
        count = CountFolder(folder);
        if (!Fits(count, text.size(), !existed, limits)) return FolderAppend::kFolderFull;
    }
    qz::FileHandle file(std::fopen(path.c_str(), "ab+"));
    if (!file) return FolderAppend::kFailed;
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    const bool closed = qz::CloseFile(file);
    // What the file holds now counts, whatever part of the text went in.
    size_t after = 0;
    if (RegularFileSize(path, after)) {
        count.bytes = count.bytes - std::min(count.bytes, before) + after;
        if (!existed) ++count.files;
    }
    return written && closed ? FolderAppend::kWritten : FolderAppend::kFailed;
}

bool RemoveFromSaveFolder(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    std::lock_guard<std::mutex> hold(g_foldersMutex);
    size_t size = 0;
    const bool regular = RegularFileSize(path, size);
    if (std::remove(path.c_str()) != 0) return false;
    const auto counted = g_folders.find(folder);
    if (regular && counted != g_folders.end()) {
        FolderCount& count = counted->second;
        count.bytes -= std::min(count.bytes, size);
        count.files -= std::min<size_t>(count.files, 1);
    }
    return true;
}

}  // namespace qav
