#include "qav/index/build/build_staging.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "qav/index/base/config.h"
#include "qav/index/build/build_stages.h"
#include "common/platform/file_handle.h"
#include "common/text/gbk_path.h"
#include "qav/index/engine/index_check.h"
#include "qav/index/format/index_files.h"
#include "qav/index/engine/unit_lookup_file.h"
#include "qav/index/format/word_places_file.h"
#include "qav/index/format/index_manifest.h"
#include "qav/index/format/record_order_mark.h"
#include "qav/index/format/verify_stamp.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace fs = std::filesystem;

namespace {

std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && qz::GbkEndsWithPathSeparator(path)) path.pop_back();
    return path;
}

// The first path component of path relative to dir; empty when path is not
// under dir.
std::string TopEntry(const std::string& dir, const std::string& path) {
    const std::string prefix = dir + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) return std::string();
    const std::string rest = path.substr(prefix.size());
    return rest.substr(0, rest.find('/'));
}

// Whether name is base + separator + a number + extension.
bool IsNumberedName(const std::string& name, const std::string& base, const std::string& extension,
                    char separator = '_') {
    if (base.empty() || name.size() <= base.size() + 1 + extension.size()) return false;
    if (name.compare(0, base.size(), base) != 0 || name[base.size()] != separator) return false;
    if (name.compare(name.size() - extension.size(), extension.size(), extension) != 0) return false;
    const size_t first = base.size() + 1;
    const size_t last = name.size() - extension.size();
    for (size_t i = first; i < last; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// Names at the top of an index folder that belong to the index itself: a
// new build has its own, and old ones must not be mixed into it.
class IndexEntryNames {
public:
    IndexEntryNames(const CConfig& config, const std::string& dir)
        : names_{kConfigCopyName,  kEngineFileName,  kListFileName, kOrgTextName,  kSentInfoTextName,
                 kDocInfoTextName, kSentInfoDatName, kInfoDirName,  kManifestName, kVerifyStampName, kUnfinishedMarkerName, kRecordOrderMarkName},
          data_(TopEntry(dir, config.m_FileInfo.Data)),
          offset_(TopEntry(dir, config.m_FileInfo.Offset)),
          unit_(TopEntry(dir, config.m_FileInfo.Unit)),
          orgDat_(TopEntry(dir, config.m_FileInfo.OrgDat)),
          wordList_(TopEntry(dir, config.m_FileInfo.WordList)) {
        const CFileInfo& files = config.m_FileInfo;
        for (const std::string* path : {&files.WordList, &files.Unit, &files.OrgDat, &files.SentInfo, &files.DocInfo})
            names_.insert(TopEntry(dir, *path));
        if (!files.Unit.empty()) names_.insert(TopEntry(dir, UnitLookupPath(files.Unit)));
        if (!files.WordList.empty()) names_.insert(TopEntry(dir, WordPlacesPath(files.WordList)));
    }

    bool Contains(const std::string& name) const {
        return names_.count(name) > 0 || IsNumberedName(name, data_, ".dat") || IsNumberedName(name, offset_, ".dat") ||
               IsNumberedName(name, "Data", ".txt") || IsFullTextName(name) || IsStampLeftover(name);
    }

private:
    // What a start killed while it wrote the verification stamp left.
    static bool IsStampLeftover(const std::string& name) {
        return name.rfind(std::string(kVerifyStampName) + ".", 0) == 0;
    }

    // The numbered shard files and temporaries of a full-text index, and its
    // merged files: an old build's further shards would otherwise be read
    // as shards of the new one.
    bool IsFullTextName(const std::string& name) const {
        for (const char* extension : {".orx", ".ori", ".pid", ""})
            if (IsNumberedName(name, data_, extension)) return true;
        return IsNumberedName(name, data_, "", '-') || IsNumberedName(name, unit_, "", '-') ||
               IsNumberedName(name, unit_, "") || IsNumberedName(name, orgDat_, "") || name == data_ + ".pid" ||
               name == data_ + ".BYTE" || name == wordList_ + "_w" || name == wordList_ + "_w_InfoXY";
    }

    std::set<std::string> names_;
    std::string data_;
    std::string offset_;
    std::string unit_;
    std::string orgDat_;
    std::string wordList_;
};

// Where the old index waits while the folders are exchanged in steps.
std::string AsidePath(const std::string& staging) { return staging + ".old"; }

// Exchanges the two folders in one step where the system can; otherwise
// moves the old one aside first (a short moment without a target, which
// the next build's Prepare puts back when a kill ends it there).
bool SwapFolders(const std::string& staging, const std::string& target) {
    std::error_code error;
    if (!fs::exists(target, error)) return std::rename(staging.c_str(), target.c_str()) == 0;
    if (renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    const std::string aside = AsidePath(staging);
    fs::remove_all(aside, error);
    if (std::rename(target.c_str(), aside.c_str()) != 0) return false;
    if (std::rename(staging.c_str(), target.c_str()) != 0) {
        std::rename(aside.c_str(), target.c_str());
        return false;
    }
    return std::rename(aside.c_str(), staging.c_str()) == 0;
}

// Copies the entry (a folder with all it holds) to `to` as hard links where
// the file system has them: no byte is copied, and a file still being
// written, the build's own log, grows in both places. A plain copy where
// it has none; false, with nothing left at `to`, when neither can be made.
bool ShareEntry(const fs::path& from, const fs::path& to) {
    std::error_code error;
    const fs::copy_options recursive = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
    fs::copy(from, to, recursive | fs::copy_options::create_hard_links, error);
    if (!error) return true;
    fs::remove_all(to, error);
    fs::copy(from, to, recursive, error);
    if (!error) return true;
    fs::remove_all(to, error);
    return false;
}

}  // namespace

BuildStaging::BuildStaging(const std::string& target)
    : target_(WithoutTrailingSeparators(target)), staging_(target_ + ".building") {}

BuildStaging::~BuildStaging() {
    if (committed_) return;
    std::error_code error;
    fs::remove_all(staging_, error);
}

bool BuildStaging::Prepare() {
    std::error_code error;
    if (fs::exists(AsidePath(staging_), error)) PutBackIndexLeftAside();
    if (fs::exists(target_, error) && !fs::is_directory(target_, error)) {
        QavLog("Error: %s is not a directory\n", target_.c_str());
        return false;
    }
    fs::remove_all(staging_, error);
    if (error) {
        QavLog("Error: cannot remove the unfinished build %s: %s\n", staging_.c_str(), error.message().c_str());
        return false;
    }
    if (!fs::create_directories(JoinPath(staging_, kInfoDirName), error) || !WriteUnfinishedMarker(staging_)) {
        QavLog("Error: cannot create the build folder %s\n", staging_.c_str());
        return false;
    }
    return true;
}

void BuildStaging::PutBackIndexLeftAside() const {
    const std::string aside = AsidePath(staging_);
    std::error_code error;
    // Killed after the new index was put in place: the old one goes.
    if (fs::exists(JoinPath(target_, kConfigCopyName), error)) {
        fs::remove_all(aside, error);
        return;
    }
    // Killed in between: the target is missing, or holds no more than the
    // logs written since (this build's among them), which join the old index.
    // A log named after the same second as one of the old index's keeps
    // both under a numbered name.
    for (const fs::directory_entry& entry : fs::directory_iterator(target_, error)) {
        fs::path to = fs::path(aside) / entry.path().filename();
        for (int n = 1; fs::exists(to, error); ++n)
            to = fs::path(aside) / (entry.path().filename().string() + "." + std::to_string(n));
        fs::rename(entry.path(), to, error);
    }
    fs::remove(target_, error);
    if (std::rename(aside.c_str(), target_.c_str()) == 0)
        QavLog("Warning: the index %s that a killed build had moved aside is back in place\n", target_.c_str());
    else
        QavLog("Error: cannot put the index moved aside by a killed build, %s, back in place of %s: %s\n",
               aside.c_str(), target_.c_str(), std::strerror(errno));
}

// The user's entries are in the target at every moment: shared into the new
// index while the old one still serves, the new one exchanged for the old
// in one rename, and only then is the old folder, with its own names of
// them, removed. A kill at any step leaves them in the target, whichever
// index that holds.
bool BuildStaging::Commit(const CConfig& config) {
    CallBuildStageHook(kShareUserEntriesStep);
    const std::vector<std::string> shared = ShareUserEntries(config);
    if (!RemoveUnfinishedMarker(staging_)) return false;
    CallBuildStageHook(kExchangeStep);
    if (!SwapFolders(staging_, target_)) {
        QavLog("Error: cannot put the new index %s in place of %s: %s\n", staging_.c_str(), target_.c_str(),
               std::strerror(errno));
        WriteUnfinishedMarker(staging_);
        return false;
    }
    committed_ = true;
    // The staging path now holds the old index, if there was one.
    std::error_code error;
    if (fs::exists(staging_, error)) {
        CallBuildStageHook(kMoveLateEntriesStep);
        MoveUserEntries(staging_, config, shared);
        CallBuildStageHook(kRemoveOldIndexStep);
        fs::remove_all(staging_, error);
        if (error) QavLog("Warning: the old index %s could not be removed: %s\n", staging_.c_str(), error.message().c_str());
    }
    return true;
}

std::vector<std::string> BuildStaging::ShareUserEntries(const CConfig& config) const {
    std::vector<std::string> shared;
    std::error_code error;
    if (!fs::is_directory(target_, error)) return shared;
    // The configuration's paths name the files under the staging folder.
    const IndexEntryNames index(config, staging_);
    for (const fs::directory_entry& entry : fs::directory_iterator(target_, error)) {
        const std::string name = entry.path().filename().string();
        const fs::path to = fs::path(staging_) / name;
        if (index.Contains(name) || fs::exists(to, error)) continue;
        if (ShareEntry(entry.path(), to))
            shared.push_back(name);
        else
            QavLog("Warning: %s could not be copied into the new index; it is moved there after the exchange\n",
                   entry.path().c_str());
    }
    return shared;
}

void BuildStaging::MoveUserEntries(const std::string& from, const CConfig& config,
                                   const std::vector<std::string>& shared) const {
    const IndexEntryNames index(config, staging_);
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, error)) {
        const std::string name = entry.path().filename().string();
        const fs::path to = fs::path(target_) / name;
        if (index.Contains(name)) continue;
        // A file shared by a copy (no hard link) takes the copy's place: it
        // holds what was written to it since, the end of the build's log.
        const bool copied = std::find(shared.begin(), shared.end(), name) != shared.end() &&
                            entry.is_regular_file(error) && !fs::equivalent(entry.path(), to, error);
        if (!copied && fs::exists(to, error)) continue;
        fs::rename(entry.path(), to, error);
        if (error) QavLog("Warning: %s could not be kept: %s\n", entry.path().c_str(), error.message().c_str());
    }
}

bool WriteUnfinishedMarker(const std::string& dir) {
    const std::string path = JoinPath(dir, kUnfinishedMarkerName);
    qz::FileHandle marker = qz::OpenFile(path, "wb");
    if (!marker) return false;
    fputs("This folder holds an index build that has not finished; the engine does not serve it.\n", marker.get());
    return qz::CloseFile(marker);
}

bool RemoveUnfinishedMarker(const std::string& dir) {
    const std::string path = JoinPath(dir, kUnfinishedMarkerName);
    if (std::remove(path.c_str()) == 0 || errno == ENOENT) return true;
    QavLog("Error: cannot remove %s\n", path.c_str());
    return false;
}

}  // namespace qav
