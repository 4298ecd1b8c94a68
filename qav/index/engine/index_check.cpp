/*
 * Checks an index folder before and after the engine loads it, refusing to serve it when its files
 * disagree. Before loading, the file list the engine reads is built from the configuration and
 * compared with the build's manifest by presence, size and digest. A verify stamp lets files whose
 * identity and digest are unchanged skip re-reading. Which files proved sound then decides whether
 * the unit lookup and word places files are used. After loading, the data file blocks, unit record
 * ranges, sentence keys and document keys are checked against one another.
 */
#include "qav/index/engine/index_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>

#include "qav/index/base/config.h"
#include "qav/index/format/data_file.h"
#include "qav/index/format/index_files.h"
#include "qav/index/format/index_manifest.h"
#include "qav/index/format/record_order_mark.h"
#include "qav/index/format/read_stop.h"
#include "qav/index/format/verify_stamp.h"
#include "qav/index/engine/qav_engine.h"
#include "qav/index/engine/unit_lookup_file.h"
#include "qav/index/base/qav_log.h"
#include "common/platform/zq_files.h"
#include "common/text/gbk_utf8.h"

namespace qav {

namespace {

constexpr int kMaxNumberedFiles = 255;  // file numbers are one byte

// Returns -1 both when the path is missing and when it names something other than a regular file,
// such as a directory, so callers treat both as absent.
int64_t FileSize(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<int64_t>(info.st_size);
}

// path relative to dir; a path outside dir stays whole.
std::string Relative(const std::string& dir, const std::string& path) {
    // For example, dir "/idx" and path "/idx/Unit.dat" give "Unit.dat", while "/other/Unit.dat" is
    // returned unchanged and then matches no manifest name.
    const std::string prefix = dir + "/";
    return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
}

// One listed file found wrong: an error that stops the start, or, for a
// file the engine can do without, a warning and the file left unused.
bool Wrong(bool optional, const std::string& what) {
    // Returns true when the caller may go on to the next file, and false when the whole check must
    // fail.
    if (!optional) {
        QavLog("Error: %s\n", what.c_str());
        return false;
    }
    QavLog("Warning: %s; it is left unused\n", what.c_str());
    return true;
}

std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* format, ...) {
    // A message longer than the buffer is cut to 4095 bytes by vsnprintf rather than overflowing.
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string SizeDiffers(const std::string& path, int64_t size, const ManifestEntry& expected) {
    return Printed("index file %s has %lld bytes, the build wrote %lld", path.c_str(), static_cast<long long>(size),
                   static_cast<long long>(expected.size));
}

// The identity of the file at path: as it was opened, when the engine holds
// it open, else as its path finds it now.
bool IdentityOf(const std::string& path, const OpenedFiles& opened, FileIdentity& identity) {
    // A held identity is taken as it was when opened, so a file replaced under the same path since
    // then does not change the result.
    const auto held = opened.find(path);
    if (held == opened.end()) return IdentityOfPath(path, identity);
    identity = held->second;
    return true;
}

// Every listed file is there with the listed size; its bytes are read and
// digested unless the stamp vouches for them (the file's identity and the
// list's digest are those the stamp holds). A check that read files writes
// the stamp anew. An optional file found wrong is only left out of
// verified->sound, which is filled only when keepSound.
bool CheckListedFiles(const Manifest& manifest, const std::vector<std::string>& present, const std::string& dir,
                      const std::set<std::string>& optional, const OpenedFiles& opened, bool keepSound,
                      VerifiedFiles& verified) {
    // The views point into the strings of present, which outlive this function's loops, and are
    // sorted so that the manifest loop can find each name by binary search.
    std::vector<std::string_view> presentNames(present.begin(), present.end());
    std::sort(presentNames.begin(), presentNames.end());
    // Any present file that the manifest does not list is reported; only an optional name lets the
    // check go on.
    for (const std::string& name : present) {
        if (manifest.count(name) != 0) continue;
        const std::string path = JoinPath(dir, name);
        if (!Wrong(optional.count(name) != 0,
                   Printed("%s is not a file of the index built in %s", path.c_str(), dir.c_str())))
            return false;
    }
    VerifyStamp stamp;
    ReadVerifyStamp(dir, stamp);
    // A start that reads no file writes no stamp: the entries that vouched
    // are only noted, and moved into a new stamp once a file is read.
    std::vector<VerifyStamp::iterator> stillVouching;
    VerifyStamp digestedNow;
    bool digested = false;
    // The directory prefix is built once and each name replaces only its tail, so the buffer is
    // reused across manifest entries.
    std::string path = dir + "/";
    const size_t dirBytes = path.size();
    for (const auto& [name, expected] : manifest) {
        path.replace(dirBytes, std::string::npos, name);
        const bool canDoWithout = optional.count(name) != 0;
        FileIdentity identity;
        if (!std::binary_search(presentNames.begin(), presentNames.end(), std::string_view(name)) ||
            !IdentityOf(path, opened, identity)) {
            // A file absent from present or without a readable identity counts as missing.
            if (!Wrong(canDoWithout, Printed("index file %s is missing", path.c_str()))) return false;
            continue;
        }
        // The size is compared before any digesting, so a file of the wrong length is rejected
        // without reading its bytes.
        if (identity.size != expected.size) {
            if (!Wrong(canDoWithout, SizeDiffers(path, identity.size, expected))) return false;
            continue;
        }
        const auto stamped = stamp.find(name);
        // The stamp vouches only when both the file's identity and the manifest's digest equal
        // what it recorded; a rebuilt manifest with a new digest forces a read even for an
        // unchanged file.
        if (stamped != stamp.end() && stamped->second.identity == identity && stamped->second.digest == expected.digest) {
            stillVouching.push_back(stamped);
            if (keepSound) verified.sound.emplace(name, expected);
            continue;
        }
        ManifestEntry found;
        digested = true;
        std::string wrong;
        // Checked in order: unreadable, then size as read, then digest, so the first failing
        // property is the one reported.
        if (!DigestFile(path, found))
            wrong = Printed("index file %s is missing", path.c_str());
        else if (found.size != expected.size)
            wrong = SizeDiffers(path, found.size, expected);
        else if (found.digest != expected.digest)
            wrong = Printed("index file %s is damaged (its checksum differs from the build's)", path.c_str());
        if (!wrong.empty()) {
            if (!Wrong(canDoWithout, wrong)) return false;
            continue;
        }
        if (keepSound) verified.sound.emplace(name, expected);
        // A fresh stamp entry is made only when DigestFile filled found.vouched.
        if (found.vouched) digestedNow.emplace(name, StampEntry{*found.vouched, found.digest});
    }
    verified.deep_checks = digested;
    // With no file read, the old stamp is left untouched on disk.
    if (!digested) return true;
    // Entries that still vouched are moved out of the old stamp into the new one, so the rewritten
    // stamp covers both the files read now and those skipped.
    for (const VerifyStamp::iterator& entry : stillVouching) digestedNow.insert(stamp.extract(entry));
    if (!WriteVerifyStamp(dir, digestedNow))
        QavLog("Warning: cannot write %s: the index files are read whole at every start\n",
               JoinPath(dir, kVerifyStampName).c_str());
    return true;
}

bool CheckDataFiles(const CQAVEngine& engine) {
    const std::string header = DataHeaderBlock();
    const std::string tail = DataTailBlock();
    for (size_t i = 0; i < engine.DataFileCount(); ++i) {
        const std::string path = DatFilePath(engine.m_config.m_FileInfo.Data, static_cast<int>(i));
        // Corpus lengths count 4-byte words, so a length of 1000 means 4000 bytes, which must
        // equal the file's size and hold at least a header and a tail block.
        const uint64_t bytes = uint64_t{engine.m_corpusLength[i]} * 4;
        const auto* words = reinterpret_cast<const char*>(engine.m_corpus[i].get());
        const bool sound = static_cast<int64_t>(bytes) == FileSize(path) && bytes >= 2 * kDataBlockBytes &&
                           std::memcmp(words, header.data(), kDataBlockBytes) == 0 &&
                           std::memcmp(words + bytes - kDataBlockBytes, tail.data(), kDataBlockBytes) == 0;
        if (!sound) {
            QavLog("Error: data file %s is damaged (no whole header and tail block)\n", path.c_str());
            return false;
        }
    }
    return true;
}

bool CheckOffsetRegions(const CQAVEngine& engine) {
    const std::vector<int64_t> sizes = OffsetFileSizes(engine.m_config);
    // Read from the file: a start makes no unit's node.
    bool inside = true;
    // After the first unit outside its file, later callbacks return at once, so only one error is
    // logged.
    engine.m_unitTable.ForEachUnitEntry([&](std::string_view name, const UnitIndexEntry& unit) {
        if (!inside) return;
        inside = UnitRecordsInside(unit, sizes);
        if (!inside) {
            QavLog("Error: the records of unit %s lie outside offset file %d; the unit index and the offset "
                   "files are not of one build\n",
                   qz::Utf8OfGbk(std::string(name)).c_str(), static_cast<int>(unit.file_no));
        }
    });
    return inside;
}

bool KeyInData(const CQAVEngine& engine, uint64_t key) {
    // The high 32 bits pick the data file and the low 32 bits the word position; for example,
    // 0x0000000200000010 is file 2, position 16, which must be at least kFirstWordPosition and
    // below that file's corpus length.
    const uint64_t group = key >> 32;
    const uint64_t position = key & 0xFFFFFFFFu;
    return group < engine.DataFileCount() && position >= kFirstWordPosition &&
           position < engine.m_corpusLength[group];
}

bool CheckSentences(const CQAVEngine& engine) {
    const CHashTableInfo& info = engine.m_sentInfo;
    for (uint32_t i = 0; i < info.RecordCount(); ++i) {
        if (!KeyInData(engine, info.Record(i).key)) {
            QavLog("Error: sentence information %s names a sentence outside the data files\n",
                   engine.m_config.m_FileInfo.SentInfo.c_str());
            return false;
        }
    }
    return true;
}

bool CheckDocuments(const CQAVEngine& engine) {
    const CFileInfo& files = engine.m_config.m_FileInfo;
    const OrgKeys keys = engine.m_orgInfo.Keys();
    // Entry 0 is the start value, the others the documents' end keys.
    const size_t documents = keys.empty() ? 0 : keys.size() - 1;
    for (size_t i = 1; i < keys.size(); ++i) {
        // Equal neighbouring keys pass; only a decrease is refused.
        if (keys[i] < keys[i - 1]) {
            QavLog("Error: document table %s is damaged (document ends out of order)\n", files.OrgDat.c_str());
            return false;
        }
    }
    // The counts are compared only when both sides list documents, so an index missing either
    // table is not refused here.
    if (documents > 0 && engine.m_sentInfo.DocCount() > 0 && documents != engine.m_sentInfo.DocCount()) {
        QavLog("Error: document table %s lists %zu documents, document information %s %zu\n", files.OrgDat.c_str(),
               documents, files.DocInfo.c_str(), engine.m_sentInfo.DocCount());
        return false;
    }
    return true;
}

void LogMissing(const std::string& path, const char* what, const char* consequence) {
    // An empty path means the file is not configured and is not reported.
    if (!path.empty() && !zq_isfile(path.c_str()))
        QavLog("Warning: no %s %s: %s\n", what, path.c_str(), consequence);
}

}  // namespace

std::vector<std::string> EngineReadFiles(const CConfig& config, const std::string& dir) {
    // The index's configuration copy is left out on purpose: it is where an
    // operator raises capacities and limits after the build, and start-up
    // parses it anyway.
    std::vector<std::string> files{kEngineFileName};
    for (std::string& name : EngineDataFiles(config, dir)) files.push_back(std::move(name));
    const CFileInfo& info = config.m_FileInfo;
    // The lookup and places paths are derived only from configured names, and each candidate is
    // listed only when it exists as a regular file.
    const std::string lookup = info.Unit.empty() ? std::string() : UnitLookupPath(info.Unit);
    const std::string places = info.WordList.empty() ? std::string() : WordPlacesPath(info.WordList);
    for (const std::string* path :
         {&info.WordList, &places, &info.Unit, &lookup, &info.OrgDat, &info.SentInfo, &info.DocInfo})
        if (!path->empty() && FileSize(*path) >= 0) files.push_back(Relative(dir, *path));
    if (FileSize(JoinPath(dir, kRecordOrderMarkName)) >= 0) files.push_back(kRecordOrderMarkName);
    if (FileSize(JoinPath(dir, kCorpusIdName)) >= 0) files.push_back(kCorpusIdName);
    return files;
}

std::vector<int64_t> OffsetFileSizes(const CConfig& config) {
    std::vector<int64_t> sizes;
    const std::string& prefix = config.m_FileInfo.Offset;
    // Numbering starts at 0 and stops at the first missing file or after 255 files; an empty
    // prefix gives no sizes.
    for (int i = 0; i < kMaxNumberedFiles && !prefix.empty(); ++i) {
        const int64_t size = FileSize(DatFilePath(prefix, i));
        if (size < 0) break;
        sizes.push_back(size);
    }
    return sizes;
}

UnitTableSource UnitTableSourceOf(const CConfig& config, const std::string& dir, const VerifiedFiles& verified) {
    UnitTableSource source;
    source.unit_index = config.m_FileInfo.Unit;
    source.offset_sizes = OffsetFileSizes(config);
    const std::string lookup = UnitLookupPath(source.unit_index);
    const auto unit = verified.sound.find(Relative(dir, source.unit_index));
    // The lookup is used only when the check found both the unit index and its lookup sound; sound
    // is empty without a manifest or when no result was asked for, and then the unit index is read
    // alone.
    if (unit != verified.sound.end() && verified.sound.count(Relative(dir, lookup)) != 0) {
        source.lookup = lookup;
        source.unit_identity = UnitIndexIdentity{static_cast<uint64_t>(unit->second.size), unit->second.digest};
    }
    return source;
}

WordPlacesSource WordPlacesSourceOf(const CConfig& config, const std::string& dir, const VerifiedFiles& verified) {
    WordPlacesSource source;
    const std::string& wordList = config.m_FileInfo.WordList;
    const std::string places = WordPlacesPath(wordList);
    const auto list = verified.sound.find(Relative(dir, wordList));
    // As with the unit table, the places file is used only when both it and its word list were
    // verified.
    if (!wordList.empty() && list != verified.sound.end() && verified.sound.count(Relative(dir, places)) != 0) {
        source.path = places;
        source.word_list = WordListIdentity{static_cast<uint64_t>(list->second.size), list->second.digest};
    }
    return source;
}

std::vector<std::string> EngineDataFiles(const CConfig& config, const std::string& dir) {
    std::vector<std::string> files;
    const CFileInfo& info = config.m_FileInfo;
    for (const std::string* prefix : {&info.Data, &info.Offset}) {
        for (int i = 0; i < kMaxNumberedFiles && !prefix->empty(); ++i) {
            const std::string path = DatFilePath(*prefix, i);
            if (FileSize(path) < 0) break;
            files.push_back(Relative(dir, path));
        }
    }
    return files;
}

bool VerifyIndexFiles(const CConfig& config, const std::string& dir, VerifiedFiles* verified) {
    const std::string& unit = config.m_FileInfo.Unit;
    // The two marker files, the unit lookup and the word places file may be absent or wrong
    // without refusing the folder.
    std::set<std::string> optional{kRecordOrderMarkName, kCorpusIdName};
    if (!unit.empty()) optional.insert(Relative(dir, UnitLookupPath(unit)));
    const std::string& wordList = config.m_FileInfo.WordList;
    if (!wordList.empty()) optional.insert(Relative(dir, WordPlacesPath(wordList)));
    return VerifyListedIndexFiles(dir, EngineReadFiles(config, dir), verified, optional);
}

bool VerifyListedIndexFiles(const std::string& dir, const std::vector<std::string>& files, VerifiedFiles* verified,
                            const std::set<std::string>& optional, const OpenedFiles& opened) {
    VerifiedFiles unused;
    // When the caller asks for no result, the check still runs into a local object, but keepSound
    // is false so no sound set is collected.
    VerifiedFiles& result = verified ? *verified : unused;
    // The result is reset first, so a folder without a manifest reports no sound files and
    // deep_checks true.
    result = VerifiedFiles();
    if (FileSize(JoinPath(dir, kUnfinishedMarkerName)) >= 0) {
        QavLog("Error: %s holds an unfinished index build (%s); it is not served\n", dir.c_str(),
               kUnfinishedMarkerName);
        return false;
    }
    const std::string listPath = JoinPath(dir, kManifestName);
    if (FileSize(listPath) < 0) {
        QavLog("Warning: %s has no %s: its files are not verified\n", dir.c_str(), kManifestName);
        return true;
    }
    Manifest manifest;
    // An unreadable manifest refuses the folder, unlike a missing one.
    if (!ReadManifest(listPath, manifest)) return false;
    return CheckListedFiles(manifest, files, dir, optional, opened, verified != nullptr, result);
}

bool CheckLoadedIndex(const CQAVEngine& engine, bool deepChecks) {
    const CFileInfo& files = engine.m_config.m_FileInfo;
    LogMissing(files.OrgDat, "document table", "hits have no document names or ranges");
    LogMissing(files.SentInfo, "sentence information", "sentence tags are unknown");
    LogMissing(files.DocInfo, "document information", "filters on document information find nothing");
    // The && chain stops at the first failing check, and the offset-region check, which walks
    // every unit, runs only with deepChecks.
    return CheckDataFiles(engine) && (!deepChecks || CheckOffsetRegions(engine)) && CheckSentences(engine) &&
           CheckDocuments(engine);
}

bool ReadIndexConfig(CConfig& config, const std::string& configPath, const std::string& indexDir) {
    if (config.ConfigInit(configPath, indexDir)) return true;
    QavLog("Error: cannot read the configuration %s\n", configPath.c_str());
    ReadStop stop;
    // The reason line is logged only when ConfigInit recorded an open error; a parse failure logs
    // just the first line.
    stop.open_error = config.m_ReadError;
    if (stop.open_error != 0) QavLog("%s\n", ReadStopReason(configPath, stop).c_str());
    return false;
}

}  // namespace qav
