// The exported entries of include/qavlib_fulltext.h over the full-text
// builder, engine and search.
#include <cstring>
#include <exception>

#include "include/qavlib.h"
#include "include/qavlib_fulltext.h"
#include "qav/fulltext/build/bm_idx.h"
#include "qav/fulltext/build/split_line.h"
#include "qav/fulltext/engine/bm_engine.h"
#include "qav/fulltext/format/bm_files.h"
#include "qav/fulltext/search/bm_search.h"
#include "qav/index/base/qav_log.h"
#include "common/platform/zq_files.h"

bool getCurrentTime() { return qav::bm::getCurrentTime(); }

// Returns 0 if any pointer is null. On success the found text is copied with its terminating NUL,
// so name must hold its size plus one byte. On failure name is left untouched and whatever number
// the call left is returned.
int64_t SplitLineEx(const char* text, const char* pattern, char* name) {
    if (!text || !pattern || !name) return 0;
    std::string found;
    int64_t number = 0;
    if (qav::bm::SplitLineEx(text, pattern, &found, &number)) std::memcpy(name, found.c_str(), found.size() + 1);
    return number;
}

// A null word never matches.
bool IsSameWord(const char* a, const char* b) { return a && b && qav::bm::IsSameWord(a, b); }

bool CBMIdx::WriteDocInfo(const char* configFile, const char* indexDir) {
    if (!configFile || !indexDir) return false;
    try {
        qav::bm::CBMIdx builder;
        if (!builder.m_Config.ConfigInit(configFile, indexDir)) return false;
        int groups = 0;
        while (zq_isfile(qav::bm::GroupDocPath(builder.m_Config.m_FileInfo.OrgDat, groups).c_str())) ++groups;
        return builder.WriteDocInfo(static_cast<size_t>(groups));
    } catch (const std::exception& e) {
        qav::QavLog("Error: the document table stopped: %s\n", e.what());
    }
    return false;
}

void CHashTableBM::FreeCache() {
    if (qav::g_pBMEngine) qav::g_pBMEngine->FreeCache();
}

bool CBMSearch::CountQuery(const std::vector<std::string>& lines, int n, std::map<std::string, int>& terms) {
    // The engine's configuration is all the counting reads.
    qav::CBMSearch search;
    // A new search is made for each call; the counts are written into terms.
    return search.CountQuery(lines, n, &terms);
}

int IdxBM(char* configFile, char* fileList, char* indexDir) {
    // The casts select the const char* overload, so this call forwards rather than calling itself.
    return IdxBM(static_cast<const char*>(configFile), static_cast<const char*>(fileList),
                 static_cast<const char*>(indexDir));
}
