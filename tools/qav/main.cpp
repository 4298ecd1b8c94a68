// qav: index building and queries from the command line, over the exported
// functions of the retrieval library.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "qavlib.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  qav -h | --help                    print this text\n"
    "  qav -v | --version                 print the engine's and the package's versions\n"
    "  qav index CONFIG CORPUS_LIST DIR   build an index into DIR\n"
    "  qav index-fulltext CONFIG FILE_LIST DIR\n"
    "                                     build a full-text (BM25) index into DIR; CONFIG must be\n"
    "                                     named config.txt\n"
    "  qav query [--lua] DIR QUERY...     run each query on the index in DIR and print its answer;\n"
    "                                     --lua prints the program of each query instead\n"
    "  qav serve DIR LISTEN               HTTP service on the index in DIR until SIGINT or SIGTERM;\n"
    "                                     LISTEN is PORT or :PORT (every interface), ADDR:PORT or\n"
    "                                     http://ADDR:PORT (that interface only)\n"
    "\n"
    "Queries are translated by utils/Parser.lua, taken from the working directory when it\n"
    "holds one, else from the folder of the qav executable or the nearest folder above it\n"
    "that holds one, else from the install's data folder (share/qavzel). A query that\n"
    "contains a line break is run as a Lua program, which needs no translation.\n"
    "\n"
    "Exit status: 0 done; 1 a build, start or query failed (its reason on standard error; every\n"
    "answer of qav query is printed); 2 a command line that is not one of the above.\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// What each command takes after its name.
const struct {
    const char* name;
    const char* takes;
} kCommands[] = {
    {"-h", "nothing after it"},
    {"--help", "nothing after it"},
    {"-v", "nothing after it"},
    {"--version", "nothing after it"},
    {"index", "CONFIG CORPUS_LIST DIR"},
    {"index-fulltext", "CONFIG FILE_LIST DIR"},
    {"query", "[--lua] DIR QUERY..."},
    {"serve", "DIR LISTEN"},
};

// The usage, after a line that says what was wrong with the command line.
int Refuse(const char* command) {
    for (const auto& known : kCommands) {
        if (std::strcmp(command, known.name) != 0) continue;
        std::fprintf(stderr, "qav: %s takes %s\n", known.name, known.takes);
        return Usage();
    }
    std::fprintf(stderr, "qav: unknown command %s\n", command);
    return Usage();
}

// The library's own error answers: a JSON error object, its "error: ..."
// texts, and the error of a query's Lua program, named after its text.
bool IsErrorAnswer(const char* answer) {
    for (const char* start : {"{\"error\":", "error:", "[string \""})
        if (std::strncmp(answer, start, std::strlen(start)) == 0) return true;
    return false;
}

// The first line of a UTF-8 text, cut before a whole character where it
// is longer than a message line carries.
std::string FirstLine(const char* text) {
    constexpr size_t kMaxShown = 200;
    const std::string line(text, std::strcspn(text, "\n"));
    if (line.size() <= kMaxShown) return line;
    size_t cut = kMaxShown;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    return line.substr(0, cut) + "...";
}

// Whether everything written to the stream reached its file, said on
// standard error when not: answers lost to a full disk or a closed pipe
// must not pass for answers given.
bool Delivered(FILE* stream) {
    const bool flushed = std::fflush(stream) == 0;
    const int why = errno;
    if (flushed && !std::ferror(stream)) return true;
    const std::string reason = flushed ? "" : std::string(": ") + std::strerror(why);
    std::fprintf(stderr, "qav: cannot write to standard output%s\n", reason.c_str());
    return false;
}

// The library writes its messages (a build's stages and errors, start-up
// lines, notes of a search) to standard output. While one of these lives they go to standard error, and
// answers() writes to the real standard output, which then holds the
// answers alone.
class MessagesToStderr {
public:
    MessagesToStderr() {
        std::fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        if (saved >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) answers_ = fdopen(saved, "w");
        if (!answers_ && saved >= 0) close(saved);
    }
    ~MessagesToStderr() {
        if (!answers_) return;
        std::fflush(stdout);
        std::fflush(answers_);
        dup2(fileno(answers_), STDOUT_FILENO);
        std::fclose(answers_);
    }
    MessagesToStderr(const MessagesToStderr&) = delete;
    MessagesToStderr& operator=(const MessagesToStderr&) = delete;

    FILE* answers() const { return answers_ ? answers_ : stdout; }

private:
    FILE* answers_ = nullptr;
};

// A build's messages (its stages, warnings and errors) go to standard
// error; standard output holds the line that says the index was built.
int Index(const char* config, const char* corpusList, const char* dir) {
    const MessagesToStderr messages;
    const int built = QAV_IndexQAV(config, corpusList, dir);
    QAV_Exit();
    if (!built) {
        // The library starts the engine on DIR after any build, so the last
        // lines above are that start's; the build's own error comes first.
        std::fprintf(stderr,
                     "qav: the index build into %s failed: its first error above says why (the lines after it "
                     "come from starting the engine on what %s holds)\n",
                     dir, dir);
        return 1;
    }
    std::fflush(stdout);  // the messages first, where both streams reach one file
    std::fprintf(messages.answers(), "index built in %s\n", dir);
    return Delivered(messages.answers()) ? 0 : 1;
}

int IndexFullText(const char* config, const char* fileList, const char* dir) {
    const MessagesToStderr messages;
    const int built = IdxBM(config, fileList, dir);
    if (!built) {
        std::fprintf(stderr, "qav: the full-text index build into %s failed\n", dir);
        return 1;
    }
    std::fflush(stdout);  // the messages first, where both streams reach one file
    std::fprintf(messages.answers(), "full-text index built in %s\n", dir);
    return Delivered(messages.answers()) ? 0 : 1;
}

int Query(int argc, char** argv) {
    bool showProgram = false;
    int next = 0;
    if (next < argc && std::strcmp(argv[next], "--lua") == 0) {
        showProgram = true;
        ++next;
    }
    if (argc - next < 2) return Refuse("query");
    const char* dir = argv[next++];
    const MessagesToStderr messages;
    if (!QAV_Init(dir)) {
        std::fprintf(stderr, "qav: cannot start the engine on the index directory %s\n", dir);
        return 1;
    }
    // Every answer is written NUL-terminated: the buffer is left unset, so
    // that a query costs no zeroing of its ten megabytes.
    const std::unique_ptr<char[]> answer(new char[QAV_MAX_ANSWER_BYTES]);
    bool failed = false;
    for (int number = 1; next < argc; ++next, ++number) {
        std::string query = argv[next];
        // A program is its own program; a sentence asks the parser for it.
        if (showProgram && query.find('\n') != std::string::npos) {
            std::fprintf(messages.answers(), "%s\n", query.c_str());
            continue;
        }
        if (showProgram) query += " --Lua";
        // No parser file: the library looks for the script where the usage says.
        // The answer is written by its length: a program's text may hold NUL bytes.
        const long length = QAV_RunQAV(nullptr, dir, query.c_str(), answer.get());
        std::fwrite(answer.get(), 1, static_cast<size_t>(length), messages.answers());
        std::fputc('\n', messages.answers());
        if (IsErrorAnswer(answer.get())) {
            failed = true;
            // The answer stays among the others, one a query; the failure is
            // also said where failures go.
            std::fprintf(stderr, "qav: query %d answered an error: %s\n", number, FirstLine(answer.get()).c_str());
        }
    }
    if (!Delivered(messages.answers())) failed = true;
    // The engine goes with the process: the library closes at its end only
    // what must outlast it, which costs far less than QAV_Exit's unmapping
    // of every file one at a time.
    return failed ? 1 : 0;
}

// The service looks for utils/Parser.lua as a query does and stays in the
// working folder it was started in: a relative "SavePath" is taken from there.
int Serve(const char* dir, const char* port) {
    // Each log line reaches a file as it is written: a killed service
    // keeps its log.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The library's log lines above say which of the two failed.
    if (!QAV_Http(port, dir)) {
        std::fprintf(stderr,
                     "qav: the service did not start: cannot start the engine on the index directory %s, or "
                     "cannot listen on %s\n",
                     dir, port);
        return 1;
    }
    return 0;
}

int Run(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (argc == 2 && (command == "-h" || command == "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && (command == "-v" || command == "--version")) {
        // The engine's version is what the service's "/version" answers; the
        // package's is that of the libraries' files and their build files.
        std::printf("%-28s version of the retrieval engine (the service's \"/version\" gives it)\n"
                    "%-28s version of the package (its libraries, pkg-config and CMake files)\n",
                    "qav " QAV_VERSION, "qavzel " QZ_PACKAGE_VERSION);
        return 0;
    }
    if (command == "index" && argc == 5) return Index(argv[2], argv[3], argv[4]);
    if (command == "index-fulltext" && argc == 5) return IndexFullText(argv[2], argv[3], argv[4]);
    if (command == "query") return Query(argc - 2, argv + 2);
    if (command == "serve" && argc == 4) return Serve(argv[2], argv[3]);
    return Refuse(argv[1]);
}

}  // namespace

int main(int argc, char** argv) {
    const int status = Run(argc, argv);
    // A query checks the stream of its answers itself (standard output
    // carries the library's messages there), and a service's output is its
    // log, not an answer.
    const bool answersOnStdout = argc < 2 || (std::strcmp(argv[1], "query") != 0 && std::strcmp(argv[1], "serve") != 0);
    if (status == 0 && answersOnStdout && !Delivered(stdout)) return 1;
    return status;
}
