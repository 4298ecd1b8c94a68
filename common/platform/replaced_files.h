// Files rebuilt in place of old ones (an index and its data) are written under
// ".part" names beside them, which nothing loads, and take the old files'
// place only once all of them are complete: a build that fails or is stopped
// part-way leaves the old files as they were.
#pragma once

#include <string>
#include <vector>

namespace qz {

class ReplacedFiles {
public:
    // targets[0] is the file a loader looks for (the index); a stale part of
    // any target, left by a build that was stopped, goes.
    explicit ReplacedFiles(std::vector<std::string> targets);
    // The parts that were not put in place go.
    ~ReplacedFiles();
    ReplacedFiles(const ReplacedFiles&) = delete;
    ReplacedFiles& operator=(const ReplacedFiles&) = delete;

    // Where the build writes target i.
    std::string Part(size_t i) const { return targets_[i] + ".part"; }
    // Puts every part that was written in its target's place; a target other
    // than the index whose part was not written is none of the new set, and
    // an old file there goes (a rule base without a library must not load its
    // predecessor's). Nothing is replaced without the index's part. The old
    // index is moved aside (".old") first, so that no load meets a new data
    // file under the old index; it comes back when nothing was changed yet,
    // stays aside when a later rename or removal failed, and goes once the
    // new index is in place. False when a rename or removal failed.
    bool Replace();
    // "cannot replace TARGET: REASON" after a failed Replace.
    const std::string& failure() const { return failure_; }

private:
    bool Failed(const std::string& target);

    std::vector<std::string> targets_;
    std::string failure_;
};

}  // namespace qz
