#include "zel/service/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/platform/zq_files.h"
#include "common/text/gbk_check.h"
#include "zel/compiler/compiler_messages.h"
#include "zel/compiler/rule_base_compiler.h"
#include "zel/lattice/error_msg.h"
#include "zel/rules/format/run_switches.h"
#include "zel/rules/tables/table_functions.h"
#include "zel/lattice/attribute_names.h"
#include "zel/service/batch_modes.h"
#include "zel/service/child_process.h"
#include "zel/service/compiler_message_route.h"
#include "zel/service/engine_modes.h"
#include "zel/service/example_run.h"
#include "zel/service/http_server.h"
#include "zel/service/image_folder.h"
#include "zel/service/ngram_modes.h"
#include "zel/service/output_names.h"
#include "zel/service/run_lua.h"
#include "zel/service/server_start.h"
#include "zel/service/word_net_modes.h"

namespace zel {

const char kZelVersion[] = "4.0.260328.0611";

namespace {

// Reaps every finished child (the builds an example run starts, the example
// runs of the server) without waiting for the running ones.
void signal_handler(int) { ReapFinishedChildren(); }

bool Is(const char* option, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (std::strcmp(option, name) == 0) return true;
    return false;
}

int RuleMode(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        PrintUsage(argv[0]);
        return -1;
    }
    g_showMsg = std::strcmp(argv[1], "-fsa_l") == 0;
    const bool ok = argc == 4 ? RuleIdx2(argv[2], argv[3]) : RuleIdx(argv[2], argv[3], argv[4]);
    if (!ok && g_showMsg) std::printf("Fail!\n");
    return ok ? 0 : -1;
}

// Compiles a rule list into the given index and data files, keeping the
// compiler's intermediate files.
int RuleLogMode(int argc, char** argv) {
    g_bIsLogOn = true;
    if (argc != 5) {
        PrintUsage(argv[0]);
        return -1;
    }
    const bool ok = RuleIdx(argv[2], argv[3], argv[4]);
    if (!ok && g_showMsg) std::printf("Fail!\n");
    return ok ? 0 : -1;
}

int TableMode(int argc, char** argv) {
    if (argc != 4) return WrongArgumentCount(argv);
    g_showMsg = std::strcmp(argv[1], "-table_l") == 0;
    // The table modes answer -1 when the tables were built; callers rely on
    // it. A build that failed answers 1, so that it cannot pass for one that
    // went through, with its reason said.
    if (TableIdx2(argv[2], argv[3])) return -1;
    if (access(argv[2], R_OK) != 0)
        _ErrorMsg("Error: cannot open the table source %s\n", argv[2]);
    else if (!zq_isfile(argv[2]))
        _ErrorMsg("Error: the table source %s is not a file\n", argv[2]);
    return 1;
}

}  // namespace

// A mode that did nothing must not pass for one that went through.
int WrongArgumentCount(char** argv) {
    std::fprintf(stderr, "zel: wrong number of arguments for %s\n", argv[1]);
    PrintUsage(argv[0], stderr);
    return -1;
}

// One line per mode, so that every mode can be found without the source;
// the exit statuses that are not 0 are named where they surprise.
void PrintUsage(const char* program, FILE* stream) {
    static const struct {
        const char* arguments;
        const char* what;
    } kModes[] = {
        {"-v", "print the version (exit status 1; --version: it and the package's version, exit status 0)"},
        {"-h", "print this text (--help: the same; zel without arguments prints it with exit status 255)"},
        {"-fsa LIST FOLDER", "compile a rule list into FOLDER/<list>fsa.idx .dat .sub"
                             " (-fsa_l: with progress; -fsa_s -idxrule -idx: the same)"},
        {"-fsa LIST INDEX DATA", "compile a rule list into the index and data files named"},
        {"-idxrulelog LIST INDEX DATA", "the same, keeping the compiler's intermediate files"},
        {"-table SOURCE FOLDER", "build word tables into FOLDER/<source>table.idx .dat (exit status 255"
                                 " when built, 1 when not; -table_l: with progress; -table_s -idxtable -idxcol:"
                                 " the same)"},
        {"-dump CONFIG NAME", "start from CONFIG, write every word table as text to <rule folder>/table/NAME"},
        {"-lua CODE [CONFIG]", "run a Lua file, against the engine of CONFIG when given"},
        {"-file CONFIG NET IN OUT [INTERVAL]", "run network NET on each line of IN, return texts to OUT"},
        {"-files CONFIG NET LIST THREADS [INTERVAL]", "the same for each file LIST names, into FILE_out,"
                                                      " THREADS at a time"},
        {"-http [ADDR:]PORT [CONFIG]", "serve HTTP on PORT (of ADDR only, when given; also http://ADDR:PORT) until"
                                       " stopped (-httpd: with progress; -httpjp: the same)"},
        {"-run EXAMPLE [OUT [FOLDER]]", "unpack, build and run an example file in FOLDER (./work)"},
        {"-idxnet GRAMMAR INDEX DUMP", "compile an XML grammar into a network file, its dump to DUMP"},
        {"-idxnetlog GRAMMAR INDEX DUMP", "the same, keeping the word network GRAMMAR_"},
        {"-idxngram CHARS NGRAMS INDEX DATA MIN", "build a plain character n-gram model"},
        {"-idxngram_lm CHARS NGRAMS INDEX DATA MIN", "build a back-off character n-gram model"},
    };
    std::fprintf(stream, "zel v%s_linux\n", kZelVersion);
    std::fprintf(stream, "\nUsage:\n");
    for (const auto& mode : kModes) std::fprintf(stream, "%s %-40s %s\n", program, mode.arguments, mode.what);
    std::fprintf(stream,
                 "\nExit status: 0 done; 255 the mode failed (its reason on standard error), a mode given too few or"
                 " too\nmany arguments, or zel without arguments; 1 -v, -http cannot listen, or a table build failed;"
                 " 2 an\nunknown option.\n\n");
}

bool TableIdx2(const char* source, const char* folder) {
    if (!source || !folder) return false;
    const std::string stem = PrepareOutputFolder(folder) + SourceBaseName(source) + "table";
    return BuildTablePair(source, stem + ".idx", stem + ".dat");
}

// Serves HTTP on argv[2] for the life of the process.
int HttpMode(int argc, char** argv) {
    if (argc < 3) {
        PrintUsage(argv[0]);
        return -1;
    }
    g_showMsg = std::strcmp(argv[1], "-httpd") == 0;
    JParser_Http(argv[2], ".", argc > 3 ? argv[3] : nullptr);
    return 1;  // only when it could not listen
}

// Runs a Lua file; its images go to "./output". A configuration that cannot
// be read is said and the file still runs, without the engine; the mode
// then fails as it does when the file cannot be run or raises an error.
int LuaMode(int argc, char** argv) {
    if (argc < 3) return WrongArgumentCount(argv);
    // The engine's texts are GBK: a file in another encoding would run and
    // find nothing, without a word.
    qz::GbkCheck encoding;
    if (qz::CheckGbkFile(argv[2], encoding) && encoding.line != 0) {
        _ErrorMsg("Error: %s\n", qz::NotGbkMessage(argv[2], encoding).c_str());
        return -1;
    }
    // With a configuration the file runs against the started engine; without
    // one it has the attribute names only.
    bool started = true;
    if (argc == 4 && !InitServerOrSay(argv[3])) {
        started = false;
        if (g_showMsg) std::printf("start Failed!");
        InitName2Type();
    }
    if (argc == 3) InitName2Type();
    g_szImgPathName = "./output";
    mkdir(g_szImgPathName.c_str(), 0775);
    const bool ran = RunLua(argv[2]);
    return started && ran ? 0 : -1;
}

bool WholeNumberOrSay(const char* text, const char* what, long low, long high, int& value) {
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && errno == 0 && number >= low && number <= high) {
        value = static_cast<int>(number);
        return true;
    }
    const std::string why = std::string("the ") + what + " " + text + " is not a whole number from " +
                            std::to_string(low) + " to " + std::to_string(high);
    _ErrorMsg("Error: %s\n", why.c_str());
    return false;
}

int ExampleMode(int argc, char** argv) {
    if (argc < 3) {
        PrintUsage(argv[0]);
        return -1;
    }
    // The server runs what a client posted this way, bounded; a local user
    // runs local files with the full libraries.
    const char* limit = std::getenv(kExampleTimeLimitVariable);
    const bool ran = run_example(argv[2], argc > 3 ? argv[3] : nullptr, argc > 4 ? argv[4] : "./work",
                                 limit ? std::atoi(limit) : 0);
    return ran ? 0 : -1;
}

namespace {

// The program's failures go to standard error, its answers and progress to
// standard output, a line at a time so that a killed server keeps its log
// and the two streams stay in order when they share a file. A host that
// calls the exported main gets its error output back afterwards.
class ProgramStreams {
public:
    ProgramStreams() : errors_(ErrorOutput()) {
        std::fflush(stdout);
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        PrintErrorsTo(stderr);
        RouteCompilerMessages();
    }
    ~ProgramStreams() { PrintErrorsTo(errors_); }
    ProgramStreams(const ProgramStreams&) = delete;
    ProgramStreams& operator=(const ProgramStreams&) = delete;

private:
    FILE* errors_;
};

int RunMode(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(argc > 0 ? argv[0] : "zel");
        return -1;
    }
    const char* option = argv[1];
    if (Is(option, {"-h", "--help"})) {
        PrintUsage(argv[0]);
        return 0;
    }
    // "-v" answers 1, as its callers have always seen; the long form is the
    // usual version query.
    if (std::strcmp(option, "-v") == 0 && argc == 2) {
        std::printf("v%s_linux\n", kZelVersion);
        return 1;
    }
    // The long form also tells the engine's version (what "-v" and the
    // server's "/version" give) from the package's (the libraries' files).
    if (std::strcmp(option, "--version") == 0 && argc == 2) {
        const std::string engine = std::string("zel v") + kZelVersion + "_linux";
        std::printf("%-28s version of the grammar engine (\"zel -v\" and the server's \"/version\" give it)\n"
                    "%-28s version of the package (its libraries, pkg-config and CMake files)\n",
                    engine.c_str(), "qavzel " QZ_PACKAGE_VERSION);
        return 0;
    }
    if (std::strcmp(option, "-idxrulelog") == 0) return RuleLogMode(argc, argv);
    if (std::strcmp(option, "-run") == 0) return ExampleMode(argc, argv);
    if (Is(option, {"-idxnet", "-idxnetlog"})) return WordNetIdxMode(argc, argv);
    if (Is(option, {"-idxrule", "-idx", "-fsa", "-fsa_s", "-fsa_l"})) return RuleMode(argc, argv);
    if (Is(option, {"-idxngram", "-idxngram_lm"})) return NgramMode(argc, argv);
    if (Is(option, {"-httpjp", "-http", "-httpd"})) return HttpMode(argc, argv);
    if (Is(option, {"-file", "-files"})) return BatchMode(argc, argv);
    if (std::strcmp(option, "-lua") == 0) return LuaMode(argc, argv);
    if (Is(option, {"-idxcol", "-idxtable", "-table", "-table_s", "-table_l"})) return TableMode(argc, argv);
    if (std::strcmp(option, "-dump") == 0) return DumpMode(argc, argv);
    std::fprintf(stderr, "zel: unknown option %s\n", option);
    PrintUsage(argv[0], stderr);
    return 2;
}

// What a mode prints is its answer: a mode that went through fails when its
// standard output could not take it (a full disk, a reader that went away),
// which a script would otherwise take for an empty answer.
int StatusAfterOutput(int status, bool failedBefore) {
    const bool flushed = std::fflush(stdout) == 0;
    const int why = errno;
    if (failedBefore || (flushed && !std::ferror(stdout))) return status;
    const std::string reason = flushed ? "" : std::string(": ") + std::strerror(why);
    std::fprintf(stderr, "zel: cannot write to standard output%s\n", reason.c_str());
    return status == 0 ? -1 : status;
}

}  // namespace

int ZelMain(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGCHLD, signal_handler);
    const ProgramStreams streams;
    // A host that calls this main may have had its own output fail before.
    const bool failedBefore = std::ferror(stdout) != 0;
    return StatusAfterOutput(RunMode(argc, argv), failedBefore);
}

}  // namespace zel
