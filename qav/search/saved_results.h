// Names of saved result files.
#pragma once

#include <string>

namespace qav {

// A plain file name: not empty, and without "/", "\\", ".." or a NUL, so
// that it names a file inside the save folder and nowhere else, and the
// file it says.
bool IsPlainFileName(const std::string& name);

}  // namespace qav
