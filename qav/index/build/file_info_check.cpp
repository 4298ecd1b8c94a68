/*
 * Checks that the configuration's FileInfo section gave a path for each of seven index files. It
 * walks a table that pairs each key name with a member pointer into CFileInfo, and it logs every
 * missing key in a single message.
 */
#include "qav/index/build/file_info_check.h"

#include "qav/index/base/config.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace {

struct NamedFile {
    const char* key;
    std::string CFileInfo::*path;
};

// "CatTable" and "SavePath" are optional: an index without them has no
// category filters and no saved results.
constexpr NamedFile kNeededFiles[] = {
    {"Data", &CFileInfo::Data},         {"Offset", &CFileInfo::Offset},     {"WordList", &CFileInfo::WordList},
    {"Unit", &CFileInfo::Unit},         {"OrgDat", &CFileInfo::OrgDat},     {"SentInfo", &CFileInfo::SentInfo},
    {"DocInfo", &CFileInfo::DocInfo},
};

}  // namespace

bool CheckStructuredFileInfo(const CFileInfo& files, const std::string& configFile) {
    std::string missing;
    for (const NamedFile& file : kNeededFiles) {
        // A path counts as given when its string is not empty; whether the file exists is not
        // checked here.
        if (!(files.*file.path).empty()) continue;
        // Builds a quoted list: if Data and Unit are missing, the list reads "Data", "Unit".
        missing += missing.empty() ? "\"" : ", \"";
        missing += std::string(file.key) + "\"";
    }
    if (missing.empty()) return true;
    QavLog("Error: the \"FileInfo\" section of %s names no file for %s: a structured index needs a file name "
           "(a text) for each of \"Data\", \"Offset\", \"WordList\", \"Unit\", \"OrgDat\", \"SentInfo\" and "
           "\"DocInfo\"\n",
           configFile.c_str(), missing.c_str());
    return false;
}

}  // namespace qav
