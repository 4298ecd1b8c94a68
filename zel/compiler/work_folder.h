// A private folder for the compiler's intermediate files, made beside the
// output so that two compiles in one folder never meet and nothing is left in
// the working folder. It goes with everything in it when the compile ends,
// unless the log switch (g_bIsLogOn) keeps it for inspection.
#pragma once

#include <string>

namespace zel {

class WorkFolder {
public:
    // A new folder ".zelc-XXXXXX" in the folder of outputPath.
    explicit WorkFolder(const std::string& outputPath);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool made() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // The path of a file named name inside the folder.
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The folder part of path ("." when it has none), without a final '/'.
std::string FolderOf(const std::string& path);
// The file name part of path.
std::string FileNameOf(const std::string& path);

}  // namespace zel
