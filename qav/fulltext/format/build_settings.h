// The settings of a full-text build that decide how its files are read: the
// field names (a posting's field number is a field's place among them, and
// every ".orx" record holds an entry per field), the document-information
// keys (a ".orx" record holds their values in that order) and the key whose
// value names a document (the names of the ".pid" files). The build records
// them in "Settings.txt", which the checksum list covers; the engine does not
// start on an index whose "config.txt" says otherwise. Every other setting
// (the BM25 constants, capacities, threads, word filtering of queries) may be
// tuned after the build.
#pragma once

#include <string>

#include "common/platform/folder_files.h"

namespace qav {
class CConfig;
}

namespace qav::bm {

constexpr const char kBuildSettingsName[] = "Settings.txt";

// Writes dir/"Settings.txt" from the configuration; false, with a message,
// when it cannot be written.
bool WriteBuildSettings(const CConfig& config, const std::string& dir);

// True when dir/"Settings.txt" holds the configuration's settings, or is not
// there (an index built before it was written; folder, a listing of dir,
// tells). False, with a message naming the key, when one differs or the file
// cannot be read.
bool CheckBuildSettings(const CConfig& config, const std::string& dir, const qz::FolderFiles& folder);

}  // namespace qav::bm
