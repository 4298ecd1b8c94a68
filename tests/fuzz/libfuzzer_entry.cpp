// The libFuzzer entry of the fuzz targets (built with clang and QZ_LIBFUZZER):
//     zel_fuzz TARGET [--seed-dir PATH]... [libFuzzer flags] [CORPUS_DIR]...
// The target's name comes first. Its own seeds, the made ones and those of
// each --seed-dir are written to a folder of the run that joins the corpus
// folders, so each run replays them first; given input files alone are run
// as they are (to replay a finding).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_driver.h"

namespace {

const zelfuzz::TargetInfo* g_target = nullptr;

bool IsFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Writes the seeds as files of a new folder and answers it.
std::string SeedFolder(const std::vector<std::string>& seedPaths) {
    const std::string folder = zelfuzz::WorkFolder() + "/seeds";
    mkdir(folder.c_str(), 0700);
    const std::vector<std::string> seeds = zelfuzz::Seeds(*g_target, seedPaths);
    for (size_t i = 0; i < seeds.size(); ++i)
        std::ofstream(folder + "/seed-" + std::to_string(i), std::ios::binary) << seeds[i];
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    g_target = *argc < 2 ? nullptr : zelfuzz::FindTarget((*argv)[1]);
    if (!g_target) {
        std::fprintf(stderr, "usage: zel_fuzz TARGET [--seed-dir PATH]... [libFuzzer flags] [CORPUS_DIR]...\n"
                             "targets: %s\n", zelfuzz::TargetNames().c_str());
        std::exit(1);
    }
    // libFuzzer reads the arguments after this: the target's name and the
    // seed options go, the seed folder joins the corpus folders.
    static std::vector<char*> args{(*argv)[0]};
    static std::string seedFolder;
    std::vector<std::string> seedPaths;
    bool filesOnly = true, anyInput = false;
    for (int i = 2; i < *argc; ++i) {
        const std::string arg = (*argv)[i];
        if (arg == "--seed-dir" && i + 1 < *argc) {
            seedPaths.push_back((*argv)[++i]);
            continue;
        }
        if (arg[0] != '-') {
            anyInput = true;
            filesOnly = filesOnly && IsFile((*argv)[i]);
        }
        args.push_back((*argv)[i]);
    }
    if (!anyInput || !filesOnly) {
        seedFolder = SeedFolder(seedPaths);
        args.push_back(seedFolder.data());
    }
    *argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_target->run(data, size);
    return 0;
}
