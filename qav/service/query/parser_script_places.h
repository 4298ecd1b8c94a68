// Where the query translator "utils/Parser.lua" is found when a caller names
// no script: the working folder, the folder of the running program and the
// folders above it (a build tree holds the script at its top), and the data
// folder of the install the library belongs to.
#pragma once

#include <string>
#include <vector>

#include "qav/index/format/file_identity.h"

namespace qav {

// The folders looked in, in order.
struct ParserScriptPlaces {
    std::string workingFolder;
    std::string programFolder;  // its parents are looked in too
    std::string dataFolder;     // empty when the library's own file is unknown
};
ParserScriptPlaces DefaultParserScriptPlaces();

// The outcome of a look-up: the script's path (empty when none was found),
// the identity the file had then, and where it was looked for, for the
// message that says so.
struct ParserScript {
    std::string path;
    std::string lookedIn;
    FileIdentity identity;
};
ParserScript FindParserScript(const ParserScriptPlaces& places = DefaultParserScriptPlaces());
// The script the caller named: found when it is a file.
ParserScript NamedParserScript(const std::string& path);

// The text of the error a query answers when no script was found.
std::string ParserScriptMissing(const ParserScript& script);

// "utils/Parser.lua" in the data folder of the install the library belongs
// to (it may not exist).
std::string InstalledParserScriptPath();

}  // namespace qav
