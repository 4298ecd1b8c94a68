// The index files a structured build needs named by the configuration.
#pragma once

#include <string>

namespace qav {

class CFileInfo;

// True when the "FileInfo" section named every file a structured index is
// made of; otherwise logs which keys configFile's section lacks, before
// the build writes anything (without them the files would land in the
// working folder under bare suffixes).
bool CheckStructuredFileInfo(const CFileInfo& files, const std::string& configFile);

}  // namespace qav
