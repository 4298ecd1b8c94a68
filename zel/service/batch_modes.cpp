#include "zel/service/batch_modes.h"

#include <climits>
#include <cstring>
#include <string>

#include "common/platform/zq_thread.h"
#include "common/text/gbk_utf8.h"
#include "common/text/utf8_check.h"
#include "zel/lattice/error_msg.h"
#include "zel/lattice/scripting_hooks.h"
#include "zel/lattice/text_wrappers.h"
#include "zel/service/batch_run.h"
#include "zel/service/command_line.h"
#include "zel/service/server_start.h"

namespace zel {

namespace {

constexpr int kDefaultInterval = 100;
// Each thread runs a lattice of its own with its Lua state; more than this
// would exhaust memory long before it saved time.
constexpr long kMaxThreads = 1024;

// The interval of -file and -files (0 runs as 1).
bool IntervalOrSay(const char* text, int& interval) {
    return WholeNumberOrSay(text, "interval", 0, INT_MAX, interval);
}

// The network as the rule base names it: one typed on a UTF-8 terminal is
// found by its GBK form, the rule list's; one given in GBK is taken as it is.
std::string RuleSetAsKnown(const char* typed) {
    if (KnownRuleSet(typed) || !qz::IsValidUtf8(typed)) return typed;
    const std::string gbk = Utf8ToGbkWhole(typed);
    return KnownRuleSet(gbk.c_str()) ? gbk : typed;
}

// A network the rule base lacks would give every line an empty answer.
bool SayUnknownRuleSet(const char* ruleSet) {
    if (KnownRuleSet(ruleSet)) return false;
    const std::string named = qz::IsValidUtf8(ruleSet) ? ruleSet : qz::Utf8OfGbk(ruleSet);
    _ErrorMsg("Error: the rule base has no network %s\n", named.c_str());
    return true;
}

// zel -file config ruleSet input output [interval]
int FileMode(int argc, char** argv) {
    if (argc < 6) return WrongArgumentCount(argv);
    int interval = kDefaultInterval;
    if (argc == 7 && !IntervalOrSay(argv[6], interval)) return -1;
    g_bIsOutMsg = true;
    if (!InitServerOrSay(argv[2])) return -1;
    const std::string ruleSet = RuleSetAsKnown(argv[3]);
    const bool done = !SayUnknownRuleSet(ruleSet.c_str()) && Parser_File(ruleSet.c_str(), argv[4], argv[5], interval);
    ExitServer();
    zq_terminate_process();
    return done ? 0 : -1;
}

// zel -files config ruleSet list threads [interval]; with one argument
// more, the last is the extra value and the interval stays at its default.
int FilesMode(int argc, char** argv) {
    if (argc < 6) return WrongArgumentCount(argv);
    int threads = 0, interval = kDefaultInterval, extra = 0;
    if (!WholeNumberOrSay(argv[5], "thread count", 1, kMaxThreads, threads)) return -1;
    if (argc == 7 && !IntervalOrSay(argv[6], interval)) return -1;
    if (argc == 8 && !WholeNumberOrSay(argv[7], "extra value", INT_MIN, INT_MAX, extra)) return -1;
    // Set before any worker starts and left alone while they run.
    g_bIsOutMsg = false;
    if (!InitServerOrSay(argv[2])) {
        g_bIsOutMsg = true;
        return -1;
    }
    if (argc == 7 && interval == 1) g_bIsOutMsg = true;
    const std::string ruleSet = RuleSetAsKnown(argv[3]);
    const bool done =
        !SayUnknownRuleSet(ruleSet.c_str()) && BatchFile_Thread(argv[4], ruleSet.c_str(), threads, interval, extra);
    ExitServer();
    zq_terminate_process();
    return done ? 0 : -1;
}

}  // namespace

int BatchMode(int argc, char** argv) {
    return std::strcmp(argv[1], "-file") == 0 ? FileMode(argc, argv) : FilesMode(argc, argv);
}

}  // namespace zel
