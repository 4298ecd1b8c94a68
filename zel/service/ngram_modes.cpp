#include "zel/service/ngram_modes.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "common/platform/file_handle.h"
#include "zel/lattice/error_msg.h"
#include "zel/models/hz_info.h"
#include "zel/models/ngram_builder.h"
#include "zel/rules/format/run_switches.h"
#include "zel/service/command_line.h"

namespace zel {

namespace {

// Why an input of the model cannot be read, or "" when it can. A folder
// opens as a file does and reads as nothing: a model of no n-gram.
std::string UnreadableInput(const char* path) {
    if (access(path, R_OK) != 0) return std::string("cannot open ") + path;
    if (qz::IsFolder(path)) return std::string(path) + " is a folder, not a file";
    return "";
}

}  // namespace

int NgramMode(int argc, char** argv) {
    if (argc != 7) {
        PrintUsage(argv[0]);
        return -1;
    }
    // A count that is no number once read as 0 and kept every n-gram.
    int minimumCount = 0;
    if (!WholeNumberOrSay(argv[6], "minimum count", 0, INT_MAX, minimumCount)) return -1;
    for (const char* input : {argv[2], argv[3]}) {
        const std::string why = UnreadableInput(input);
        if (why.empty()) continue;
        _ErrorMsg("Error: %s\n", why.c_str());
        return -1;
    }
    const NgramBuildMode mode =
        std::strcmp(argv[1], "-idxngram_lm") == 0 ? NgramBuildMode::Backoff : NgramBuildMode::Plain;
    // A model that could not be built is not reported as built.
    if (CreateIdx(argv[2], argv[3], argv[4], argv[5], mode, minimumCount, g_showMsg)) return 0;
    const std::string why = std::string(argv[4]) + " and " + argv[5] + " could not be written, or " + argv[2] +
                            " lists more than " + std::to_string(kMaxModelCharacters) + " characters";
    _ErrorMsg("Error: the model %s\n", why.c_str());
    return -1;
}

}  // namespace zel
