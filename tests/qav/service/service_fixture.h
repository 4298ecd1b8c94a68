// Index directories and parser scripts for tests of the query road.
#pragma once

#include <string>

#include "support/test_support.h"

namespace qztest {

// A configuration with small tables.
std::string ServiceConfig();

// Writes text to dir/name (folders made as needed) and returns the path.
std::string WriteAt(const TempDir& dir, const std::string& name, const std::string& text);

// Waits until a change of the file at path is sure to show in its identity
// (file_identity.h): a parser state loaded before that is loaded again at
// each call, one loaded after it is kept.
void WaitTillChangesShow(const std::string& path);

// Builds a one-line corpus ("我/r 爱/v 上海/ns") into dir/name with the
// library's build entry and returns the index directory; the build's
// configuration is dir/config.json.
std::string BuildOneLineIndex(const TempDir& dir, const std::string& name);

// The same over a corpus of word/tag lines given in UTF-8.
std::string BuildIndexOf(const TempDir& dir, const std::string& name, const std::string& corpusText);

// Adds keys (JSON members such as "\"QueryTimeLimitMs\":2000") to the
// "SizeInfo" section of the configuration of an index directory.
void AddSizeInfo(const std::string& indexDir, const std::string& members);

// Ends the build log a failed build left open, so that tests stay apart.
void CloseOpenBuildLog();

}  // namespace qztest
