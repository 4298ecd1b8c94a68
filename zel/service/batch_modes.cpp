#include "zel/service/batch_modes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/platform/zq_thread.h"
#include "zel/lattice/error_msg.h"
#include "zel/lattice/scripting_hooks.h"
#include "zel/service/batch_run.h"
#include "zel/service/server_start.h"

namespace zel {

namespace {

constexpr int kDefaultInterval = 100;
// Each thread runs a lattice of its own with its Lua state; more than this
// would exhaust memory long before it saved time.
constexpr long kMaxThreads = 1024;

// The thread count of -files, a whole decimal number from 1 to kMaxThreads;
// 0 after saying why the text is none.
int ThreadCountOrSay(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long count = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && errno == 0 && count >= 1 && count <= kMaxThreads)
        return static_cast<int>(count);
    const std::string why = "the thread count " + std::string(text) + " is not a whole number from 1 to " +
                            std::to_string(kMaxThreads);
    _ErrorMsg("Error: %s\n", why.c_str());
    return 0;
}

// A network the rule base lacks would give every line an empty answer.
bool SayUnknownRuleSet(const char* ruleSet) {
    if (KnownRuleSet(ruleSet)) return false;
    _ErrorMsg("Error: the rule base has no network %s\n", ruleSet);
    return true;
}

// zel -file config ruleSet input output [interval]
int FileMode(int argc, char** argv) {
    if (argc < 6) return 0;
    g_bIsOutMsg = true;
    if (!InitServerOrSay(argv[2])) return -1;
    const int interval = argc == 7 ? std::atoi(argv[6]) : kDefaultInterval;
    const bool done = !SayUnknownRuleSet(argv[3]) && Parser_File(argv[3], argv[4], argv[5], interval);
    ExitServer();
    zq_terminate_process();
    return done ? 0 : -1;
}

// zel -files config ruleSet list threads [interval]; with one argument
// more, the last is the extra value and the interval stays at its default.
int FilesMode(int argc, char** argv) {
    if (argc < 6) return 0;
    const int threads = ThreadCountOrSay(argv[5]);
    if (threads == 0) return -1;
    // Set before any worker starts and left alone while they run.
    g_bIsOutMsg = false;
    if (!InitServerOrSay(argv[2])) {
        g_bIsOutMsg = true;
        return -1;
    }
    int interval = kDefaultInterval;
    int extra = 0;
    if (argc == 7) {
        interval = std::atoi(argv[6]);
        if (interval == 1) g_bIsOutMsg = true;
    }
    if (argc == 8) extra = std::atoi(argv[7]);
    const bool done = !SayUnknownRuleSet(argv[3]) && BatchFile_Thread(argv[4], argv[3], threads, interval, extra);
    ExitServer();
    zq_terminate_process();
    return done ? 0 : -1;
}

}  // namespace

int BatchMode(int argc, char** argv) {
    return std::strcmp(argv[1], "-file") == 0 ? FileMode(argc, argv) : FilesMode(argc, argv);
}

}  // namespace zel
