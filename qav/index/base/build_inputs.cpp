/*
 * Helpers for the inputs of an index build: telling the comment lines of a list file, taking a
 * path's last component, and copying one file to another in 64 KiB blocks, where a failed copy is
 * logged rather than returned.
 */
#include "qav/index/base/build_inputs.h"

#include <cstdio>

#include "common/platform/file_handle.h"
#include "qav/index/base/qav_log.h"

namespace qav {

bool IsListCommentLine(const std::string& line) {
    return line.empty() || line[0] == ' ' || line[0] == '#' || line[0] == '-' || line[0] == '\\';
}

// A backslash is looked for first: "a/b\c" gives "c", but "dir\sub/file" gives "sub/file"; a path
// with neither separator comes back whole.
std::string _basename(const std::string& path) {
    size_t separator = path.rfind('\\');
    if (separator == std::string::npos) separator = path.rfind('/');
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool CopyBytes(std::FILE* in, std::FILE* out) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        if (std::fwrite(buffer, 1, n, out) != n) return false;
    return !std::ferror(in);
}

void CopyFile(const std::string& source, const std::string& destination) {
    // Opening the destination "wb" would empty the source first.
    if (qz::SameFile(source, destination)) return;
    qz::FileHandle in(std::fopen(source.c_str(), "rb"));
    // The destination is opened only when the source opened, so a missing source neither creates
    // nor empties a destination.
    qz::FileHandle out(in ? std::fopen(destination.c_str(), "wb") : nullptr);
    bool ok = in && out && CopyBytes(in.get(), out.get());
    if (out) ok = std::fclose(out.release()) == 0 && ok;
    if (!ok) QavLog("Error copyfile from %s to %s!\n", source.c_str(), destination.c_str());
}

}  // namespace qav
