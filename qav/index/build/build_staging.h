// The folder a build writes in: a new folder beside the target index, put in
// place only when every stage has succeeded, so that the index in the target
// stays whole and servable until the new one replaces it in one step, and a
// failed or killed build leaves nothing that could be served.
#pragma once

#include <string>
#include <vector>

namespace qav {

class CConfig;

class BuildStaging {
public:
    // target: the index directory the build is for.
    explicit BuildStaging(const std::string& target);
    // Removes the staging folder unless Commit succeeded.
    ~BuildStaging();
    BuildStaging(const BuildStaging&) = delete;
    BuildStaging& operator=(const BuildStaging&) = delete;

    // target + ".building"; the build writes all its files here.
    const std::string& dir() const { return staging_; }

    // Puts back an old index that a build killed in the middle of a stepwise
    // exchange left aside, removes whatever an earlier (killed) build left
    // in the staging folder, creates it with its "Info" folder and the
    // unfinished-build marker. False, with a message, when that fails or the
    // target is there but is no directory.
    bool Prepare();

    // Shares the entries of the target that are no files of an index (the
    // user's category table, earlier build logs and this build's, anything
    // else of the user's) into the staging folder, removes the marker and
    // swaps the staging folder with the target in one rename, then moves
    // what the old folder gained since into the new one and removes the
    // rest of the old index. A kill at any moment leaves the user's entries
    // in the target. A running engine keeps the old files it has open.
    // False, with a message, when the swap fails; the target is then as it
    // was.
    bool Commit(const CConfig& config);

private:
    // Puts back in the target the old index that a stepwise exchange had
    // moved aside when it was killed, or removes it when the new index was
    // in place already.
    void PutBackIndexLeftAside() const;
    // The names shared into the staging folder.
    std::vector<std::string> ShareUserEntries(const CConfig& config) const;
    void MoveUserEntries(const std::string& from, const CConfig& config, const std::vector<std::string>& shared) const;

    std::string target_;
    std::string staging_;
    bool committed_ = false;
};

// The steps of Commit, each named to the build stage hook as it begins, so
// that a test can stop a build at each.
constexpr char kShareUserEntriesStep[] = "Put Index In Place: share the user's files";
constexpr char kExchangeStep[] = "Put Index In Place: exchange the folders";
constexpr char kMoveLateEntriesStep[] = "Put Index In Place: move the user's later files";
constexpr char kRemoveOldIndexStep[] = "Put Index In Place: remove the old index";

// Writes the unfinished-build marker into dir; false when it cannot.
bool WriteUnfinishedMarker(const std::string& dir);
// Removes the marker from dir; false when it is there and cannot be removed.
bool RemoveUnfinishedMarker(const std::string& dir);

}  // namespace qav
