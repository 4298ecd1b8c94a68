// Start-up checks of a structured index directory: the engine serves only a
// folder that a build finished, whose files are those the build wrote and
// agree with one another. Every refusal logs which file is wrong and how.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qav/index/engine/unit_table.h"
#include "qav/index/format/file_identity.h"
#include "qav/index/format/index_manifest.h"
#include "qav/index/format/word_places_file.h"

namespace qav {

class CConfig;
class CQAVEngine;

// A build creates this file in its folder first and removes it last; a
// folder that holds it was never finished.
constexpr const char kUnfinishedMarkerName[] = "Unfinished.txt";

// The files of dir that the engine reads, as paths relative to dir:
// "Engine.txt", the numbered data and offset files up to the first missing
// one, and the word list, unit index, its lookup file, document table,
// sentence information and document information that exist. The category table and "config.txt"
// are not among them: the user supplies or tunes them after the build.
std::vector<std::string> EngineReadFiles(const CConfig& config, const std::string& dir);
// The numbered data and offset files among them, which a build leaves as
// they are once its sort has ended.
std::vector<std::string> EngineDataFiles(const CConfig& config, const std::string& dir);

// The index's configuration read into config; when it cannot be, logs
// "Error: cannot read the configuration PATH" and, when the file itself could
// not be read, why on the next line.
bool ReadIndexConfig(CConfig& config, const std::string& configPath, const std::string& indexDir);

// What the check of an index's files before loading found.
struct VerifiedFiles {
    // The listed files found as listed, by path relative to the folder;
    // none without a list.
    Manifest sound;
    // Whether the checks after loading are to look at every unit: the
    // folder has no list, or a file's bytes were read whole (the first
    // start after a change). Otherwise the stamp vouches that every file is
    // the one the build wrote and checked.
    bool deep_checks = true;
};

// Before loading: refuses a folder with the unfinished-build marker, and,
// when dir holds "Checksums.txt", a folder whose engine files are not
// exactly those listed with their sizes and digests; the unit lookup file
// and the word places file may be missing or wrong (they are then left
// unused, with a warning). Without
// the list (an index built before it was written) the files go unverified,
// which is logged, and only the checks after loading apply.
bool VerifyIndexFiles(const CConfig& config, const std::string& dir, VerifiedFiles* verified = nullptr);
// The identities of files an engine opened before the check, by path as
// JoinPath(dir, name) gives it.
using OpenedFiles = std::map<std::string, FileIdentity>;

// The same checks for the given engine files of dir (relative paths), of
// which those in optional may be missing or wrong. A file in opened is
// checked as it was when opened, not as its path finds it now: the stamp
// then vouches for the very file the engine reads.
bool VerifyListedIndexFiles(const std::string& dir, const std::vector<std::string>& files,
                            VerifiedFiles* verified = nullptr, const std::set<std::string>& optional = {},
                            const OpenedFiles& opened = {});

// The sizes of the offset files, by number, up to the first missing one.
std::vector<int64_t> OffsetFileSizes(const CConfig& config);
// Where the unit table of the index in dir comes from: the unit index, with
// its lookup file when the check vouched for both.
UnitTableSource UnitTableSourceOf(const CConfig& config, const std::string& dir, const VerifiedFiles& verified);
// The places file of the index's word list and the word list it is to
// serve, when the check vouched for both; an empty path otherwise.
struct WordPlacesSource {
    std::string path;
    WordListIdentity word_list;
};
WordPlacesSource WordPlacesSourceOf(const CConfig& config, const std::string& dir, const VerifiedFiles& verified);

// After loading: the data files carry their header and tail blocks, every
// sentence of the sentence information lies in a data file, the document
// table and document information describe the same documents, and, with
// deepChecks, every unit's records lie inside its offset file (else each
// unit is checked when a search first asks for it). The document table,
// sentence and document information may be missing from an index without a
// file list, which is logged.
bool CheckLoadedIndex(const CQAVEngine& engine, bool deepChecks = true);

}  // namespace qav
