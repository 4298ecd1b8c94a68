#include "qav/index/build/scratch_files.h"

#include <cstdio>

#include "common/platform/parallel_for.h"

namespace qav {

void ScratchFiles::Name(const std::string& prefix, int groups) {
    Remove();
    for (int g = 0; g < groups; ++g) paths_.push_back(prefix + "_" + std::to_string(g) + suffix_);
}

void ScratchFiles::Remove() {
    // Removing a large file frees its cached pages there and then: the files
    // of the groups go side by side.
    qz::ParallelFor(paths_.size(), static_cast<int>(paths_.size()),
                    [this](size_t g) { std::remove(paths_[g].c_str()); });
    paths_.clear();
}

}  // namespace qav
