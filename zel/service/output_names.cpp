/*
 * Derives the base name of a source path and turns a folder into an output path that ends in a
 * separator, making the folder on the way.
 */
#include "zel/service/output_names.h"

#include <sys/stat.h>

#include "common/text/gbk_path.h"

namespace zel {

std::string SourceBaseName(const std::string& source) {
    std::string base = qz::GbkPathFileName(source);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    return base;
}

std::string PrepareOutputFolder(const std::string& folder) {
    std::string dir = folder;
    if (!qz::GbkEndsWithPathSeparator(dir)) dir += '/';
    // The result of mkdir is ignored: an existing folder is kept and used as it is.
    mkdir(dir.c_str(), 0775);
    return dir;
}

}  // namespace zel
