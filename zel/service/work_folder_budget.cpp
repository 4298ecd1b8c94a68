#include "zel/service/work_folder_budget.h"

#include <ftw.h>
#include <sys/stat.h>

#include <cstdio>

namespace zel {

namespace {

// nftw's callbacks take no context; one walk runs at a time (example runs
// hold their lock).
long long g_walkBytes = 0;
long long g_walkFiles = 0;

int Count(const char*, const struct stat* info, int kind, FTW*) {
    if (kind == FTW_F) g_walkBytes += info->st_size;
    ++g_walkFiles;
    return 0;
}

int RemoveInside(const char* path, const struct stat*, int, FTW* place) {
    if (place->level > 0) std::remove(path);
    return 0;
}

constexpr int kOpenFolders = 16;

}  // namespace

bool KeepWorkFolderInBudget(const std::string& folder, long long bytes, long long files) {
    g_walkBytes = g_walkFiles = 0;
    if (nftw(folder.c_str(), Count, kOpenFolders, FTW_PHYS) != 0) return false;
    if (g_walkBytes <= bytes && g_walkFiles <= files) return false;
    nftw(folder.c_str(), RemoveInside, kOpenFolders, FTW_PHYS | FTW_DEPTH);
    return true;
}

}  // namespace zel
