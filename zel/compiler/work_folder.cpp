#include "zel/compiler/work_folder.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "zel/compiler/compiler_messages.h"

namespace zel {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

WorkFolder::WorkFolder(const std::string& outputPath) {
    std::string pattern = FolderOf(outputPath);
    if (pattern.back() != '/') pattern += '/';
    pattern += ".zelc-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) {
        path_ = buffer.data();
    } else {
        CompilerError("Error: cannot make a work folder beside %s\n", outputPath);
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
