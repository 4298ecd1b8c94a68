/*
 * Makes and removes the compiler's private work folder. The constructor asks mkdtemp for a
 * uniquely named folder in the output's folder and leaves path_ empty when that fails. The
 * destructor deletes the entries directly inside the folder and then the folder itself, unless
 * none was made or g_bIsLogOn is set.
 */
#include "zel/compiler/work_folder.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/text/gbk_path.h"
#include "zel/compiler/compiler_messages.h"

namespace zel {

std::string FolderOf(const std::string& path) {
    const size_t slash = qz::GbkLastPathSeparator(path);
    if (slash == std::string::npos) return ".";
    // A separator at index 0 is the root, so "/g.net" gives "/" rather than an empty folder.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
    return qz::GbkPathFileName(path);
}

WorkFolder::WorkFolder(const std::string& outputPath) {
    std::string pattern = FolderOf(outputPath);
    if (!qz::GbkEndsWithPathSeparator(pattern)) pattern += '/';
    pattern += ".zelc-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs its own writable,
    // null-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) {
        path_ = buffer.data();
    } else {
        CompilerError("Error: cannot make a work folder beside " + outputPath + ": " + std::strerror(errno) + "\n");
    }
}

WorkFolder::~WorkFolder() {
    if (path_.empty() || g_bIsLogOn) return;
    // The compiler writes plain files only, all directly in the folder.
    if (DIR* dir = opendir(path_.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") std::remove(File(name).c_str());
        }
        closedir(dir);
    }
    rmdir(path_.c_str());
}

}  // namespace zel
