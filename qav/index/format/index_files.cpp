/*
 * Builds the paths of an index's files from a prefix or directory and a number; DatFilePath("a/b",
 * 3) gives "a/b_3.dat".
 */
#include "qav/index/format/index_files.h"

#include "common/text/gbk_path.h"

namespace qav {

std::string JoinPath(const std::string& dir, const std::string& name) { return dir + "/" + name; }

std::string DatFilePath(const std::string& prefix, int n) { return prefix + "_" + std::to_string(n) + ".dat"; }

std::string IdFilePath(const std::string& prefix, int group) {
    return prefix + "_" + std::to_string(group) + ".ID";
}

std::string DataTextPath(const std::string& dir, int k) {
    return JoinPath(dir, "Data_" + std::to_string(k) + ".txt");
}

std::string WarningFilePath(const std::string& infoDir, const std::string& dataTextPath) {
    const size_t cut = qz::GbkLastPathSeparator(dataTextPath);
    // A path without a separator goes whole under infoDir; otherwise its tail, separator included,
    // so "x/Data_1.txt" becomes infoDir + "/Data_1.txt".
    if (cut == std::string::npos) return infoDir + "/" + dataTextPath;
    return infoDir + dataTextPath.substr(cut);
}

}  // namespace qav
