/*
 * Keeps the registry of fuzz targets and the run's work folder. Register objects fill the registry
 * during static initialization; the drivers then look a target up by name and call Seeds. Seeds
 * gathers, in order, the target's inline seeds, the made ones, its fixtures under the data folder
 * and then each path given. WorkFolder creates a temporary folder on first use and removes it at
 * process exit.
 */
#include "fuzz_driver.h"

#include <dirent.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "support/test_support.h"

namespace zelfuzz {

namespace {

// The map lives inside a function so it is built before any Register constructor in another file
// uses it, whatever the order files initialize in; std::map keeps the names sorted.
std::map<std::string, TargetInfo>& Targets() {
    static std::map<std::string, TargetInfo> targets;
    return targets;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A path that cannot be opened as a folder is read as one file; a missing path reads as empty and
// adds nothing.
void AddSeeds(const std::string& path, std::vector<std::string>& seeds) {
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        // A file names one seed.
        const std::string text = ReadWhole(path);
        if (!text.empty()) seeds.push_back(text);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        // Skips ".", ".." and hidden files.
        if (entry->d_name[0] == '.') continue;
        const std::string text = ReadWhole(path + "/" + entry->d_name);
        // Only nonempty files under 1 MiB (1u << 20 = 1,048,576 bytes) become seeds; a file named
        // directly has no size cap.
        if (!text.empty() && text.size() < (1u << 20)) seeds.push_back(text);
    }
    closedir(dir);
}

// Plain storage: the folder is removed at exit, after strings are gone.
char g_workFolder[] = "/tmp/zel_fuzz_XXXXXX";
void RemoveWorkFolder() {
    char command[64];
    std::snprintf(command, sizeof command, "rm -rf %s", g_workFolder);
    (void)!std::system(command);
}

}  // namespace

Register::Register(TargetInfo info) {
    const std::string name = info.name;
    // emplace keeps the first target of a name; a later one with the same name is dropped.
    Targets().emplace(name, std::move(info));
}

const TargetInfo* FindTarget(const std::string& name) {
    const auto found = Targets().find(name);
    return found == Targets().end() ? nullptr : &found->second;
}

std::string TargetNames() {
    std::string names;
    for (const auto& target : Targets()) names += (names.empty() ? "" : " ") + target.first;
    return names;
}

std::vector<std::string> Seeds(const TargetInfo& target, const std::vector<std::string>& seedPaths) {
    std::vector<std::string> seeds = target.seeds;
    if (target.makeSeeds) {
        for (std::string& made : target.makeSeeds()) seeds.push_back(std::move(made));
    }
    for (const std::string& fixture : target.dataSeeds) AddSeeds(qztest::DataDir() + "/" + fixture, seeds);
    for (const std::string& path : seedPaths) AddSeeds(path, seeds);
    // Every target gets at least one input, the empty one.
    if (seeds.empty()) seeds.push_back("");
    return seeds;
}

const std::string& WorkFolder() {
    static const std::string folder = [] {
        // mkdtemp replaces the six X's of g_workFolder in place, and RemoveWorkFolder later reads
        // that buffer; failure ends the run.
        if (!mkdtemp(g_workFolder)) std::abort();
        std::atexit(RemoveWorkFolder);
        return std::string(g_workFolder);
    }();
    return folder;
}

}  // namespace zelfuzz
