// The host program qav over the exported functions: index, query, the
// program view, and the HTTP service.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "http_client.h"
#include "service_fixture.h"

namespace {

using qztest::TempDir;
using qztest::WriteAt;

struct Result {
    int status = -1;
    std::string output;  // standard output and error
};

// The qav program of this build: the test program lives in BUILD/tests.
std::string QavPath() {
    const auto build = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    return (build / "tools" / "qav" / "qav").string();
}

// The repository folder, where qav finds utils/Parser.lua as its working
// directory wherever the build folder is.
std::string RepositoryDir() { return qztest::DataDir() + "/../.."; }

// Runs the shell command; its output is what it wrote to the pipe.
Result Shell(const std::string& command) {
    Result result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) result.output.append(chunk, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Runs qav (or the program given) with the arguments (shell words) in the
// repository folder (or the folder given); the output holds its standard
// error too unless answersOnly.
Result Qav(const std::string& arguments, bool answersOnly = false, const std::string& folder = RepositoryDir(),
           const std::string& qav = QavPath()) {
    return Shell("cd '" + folder + "' && '" + qav + "' " + arguments + (answersOnly ? " 2>/dev/null" : " 2>&1"));
}

TEST(QavTool, BuildsAnIndexAndAnswersQueries) {
    TempDir tmp;
    const std::string config = WriteAt(tmp, "config.json", qztest::ServiceConfig());
    const std::string corpus = WriteAt(tmp, "one.txt", qztest::Gbk("我/r 爱/v 上海/ns\n"));
    const std::string list = WriteAt(tmp, "corpus.lst", corpus + "\n");
    const std::string index = tmp.file("index");

    const Result built = Qav("index '" + config + "' '" + list + "' '" + index + "'");
    EXPECT_EQ(0, built.status) << built.output;

    // Every answer is printed; one that is an error fails the run.
    const Result program = Qav("query '" + index + "' 'return 6 * 7\n' 'error(\"x\")\n'");
    EXPECT_EQ(1, program.status) << program.output;
    EXPECT_NE(std::string::npos, program.output.find("\n42\n")) << program.output;
    EXPECT_NE(std::string::npos, program.output.find(":1: x\n")) << program.output;

    const Result shown = Qav("query --lua '" + index + "' 上海");
    EXPECT_EQ(0, shown.status) << shown.output;
    EXPECT_NE(std::string::npos, shown.output.find("--Lua\nlocal h = GetAS(\"<上\",\"上海\")")) << shown.output;
}

// The library's messages (start-up lines, the search's own notes) go to
// standard error: standard output holds the answers, one per query.
TEST(QavTool, QueryPrintsOnlyTheAnswers) {
    TempDir tmp;
    const std::string structured = qztest::BuildOneLineIndex(tmp, "index");
    const Result program = Qav("query '" + structured + "' 'return 6 * 7\n' 'return \"x\"\n'", true);
    EXPECT_EQ(0, program.status);
    EXPECT_EQ("42\nx\n", program.output);
    // An answer is printed whole, NUL bytes and what follows them included.
    const Result withNul = Qav("query '" + structured + "' 'return \"a\\0b\"\n'", true);
    EXPECT_EQ(0, withNul.status);
    EXPECT_EQ(std::string("a\0b\n", 4), withNul.output);

    const std::string data = RepositoryDir() + "/tests/data/fulltext/";
    WriteAt(tmp, "FTX.list", data + "input_00.txt\n" + data + "input_01.txt\n" + data + "input_02.txt\n");
    const std::string fullText = tmp.file("FTX");
    ASSERT_EQ(0, Qav("index-fulltext tests/data/fulltext/config.txt '" + tmp.file("FTX.list") + "' '" + fullText + "'")
                     .status);
    const Result ranked = Qav("query '" + fullText + "' Debian 'return 1\n'", true);
    EXPECT_EQ(0, ranked.status);
    EXPECT_EQ(0u, ranked.output.rfind("{\"type\":\"Org\",\"total\":1,", 0)) << ranked.output;
    EXPECT_EQ(ranked.output.size() - 3, ranked.output.find("\n1\n")) << ranked.output;
    EXPECT_EQ(std::string::npos, ranked.output.find("lua_pcall")) << ranked.output;
}

TEST(QavTool, FailuresExitWithAnError) {
    TempDir tmp;
    const qztest::HeldPort held;
    const std::string busy = std::to_string(held.port());
    struct Case {
        std::string arguments;
        int status;
        std::string message;
    };
    const std::string index = qztest::BuildOneLineIndex(tmp, "index");
    std::filesystem::create_directories(tmp.file("folder/config.txt"));
    // A full-text index whose configuration became a folder.
    const std::string data = RepositoryDir() + "/tests/data/fulltext/";
    WriteAt(tmp, "FTX.list", data + "input_00.txt\n");
    const std::string fullText = tmp.file("FTX");
    ASSERT_EQ(0, Qav("index-fulltext tests/data/fulltext/config.txt '" + tmp.file("FTX.list") + "' '" + fullText + "'")
                     .status);
    std::filesystem::remove(fullText + "/config.txt");
    std::filesystem::create_directories(fullText + "/config.txt");
    const Case cases[] = {
        {"", 2, "usage:"},
        // A command line that is none of the forms says what is wrong with it.
        {"query", 2, "qav: query takes [--lua] DIR QUERY...\nusage:"},
        {"query --lua dir", 2, "qav: query takes [--lua] DIR QUERY...\nusage:"},
        {"index a b", 2, "qav: index takes CONFIG CORPUS_LIST DIR\nusage:"},
        {"serve a b c", 2, "qav: serve takes DIR LISTEN\nusage:"},
        {"-v x", 2, "qav: -v takes nothing after it\nusage:"},
        {"-bogus", 2, "qav: unknown command -bogus\nusage:"},
        {"serve '" + tmp.file("missing") + "' 0", 1, "cannot start the engine"},
        {"serve '" + index + "' " + busy, 1, "Cannot listen on :" + busy + ": Address already in use."},
        {"serve '" + index + "' 127.0.0.1:" + busy, 1, "Cannot listen on 127.0.0.1:" + busy + ": Address already"},
        {"serve '" + index + "' abc", 1, "Cannot listen on :abc: \"abc\" is not a port (0 to 65535). Use "
                                         "http://ADDR:PORT or :PORT"},
        {"query '" + tmp.file("missing") + "' cat", 1, "cannot start the engine"},
        // A configuration that cannot be read says why on the line after.
        {"query '" + tmp.file("missing") + "' cat", 1,
         "Error: cannot read the configuration " + tmp.file("missing/config.txt") + "\n" +
             tmp.file("missing/config.txt") + " cannot be read: No such file or directory\n"},
        {"query '" + tmp.file("folder") + "' cat", 1,
         "Error: cannot read the configuration " + tmp.file("folder/config.txt") + "\n" +
             tmp.file("folder/config.txt") + " cannot be read: Is a directory\n"},
        {"query '" + fullText + "' Debian", 1,
         "Error: cannot read the configuration " + fullText + "/config.txt\n" + fullText +
             "/config.txt cannot be read: Is a directory\nError: cannot load the full-text index in " + fullText},
        {"index '" + tmp.file("no.json") + "' '" + tmp.file("no.lst") + "' '" + tmp.file("i") + "'", 1,
         "index build into " + tmp.file("i") + " failed: its first error above says why"},
        // The library's last line, after the engine's start, says it too.
        {"index '" + tmp.file("no.json") + "' '" + tmp.file("no.lst") + "' '" + tmp.file("i") + "'", 1,
         "Error: the index build into " + tmp.file("i") + " failed: the configuration " + tmp.file("no.json") +
             " cannot be read; no engine started\n"},
        {"index '" + tmp.file("no.json") + "' '" + tmp.file("no.lst") + "' '" + index + "'", 1,
         "Error: the index build into " + index + " failed: the configuration " + tmp.file("no.json") +
             " cannot be read; the engine started on the index it held before\n"},
        // A query that is not one, or a program that fails.
        {"query '" + index + "' '上海 =>'", 1, "{\"error\":\"query error at character"},
        {"query '" + index + "' 'return 1\n' 'return nosuch()\n'", 1, "attempt to call a nil value"},
        {"query '" + index + "' 'return 1\n' 上海", 0, "\n1\n"},
    };
    for (const Case& c : cases) {
        const Result result = Qav(c.arguments);
        EXPECT_EQ(c.status, result.status) << c.arguments << "\n" << result.output;
        EXPECT_NE(std::string::npos, result.output.find(c.message)) << c.arguments << "\n" << result.output;
    }
}

// A build's messages, its errors first of all, go to standard error, as the
// usage says; standard output holds the line that says the index was built.
TEST(QavTool, BuildsSayTheirErrorsOnStandardError) {
    TempDir tmp;
    const std::string config = WriteAt(tmp, "config.json", qztest::ServiceConfig());
    const std::string list = WriteAt(tmp, "corpus.lst", WriteAt(tmp, "one.txt", qztest::Gbk("我/r 爱/v 上海/ns\n")) + "\n");
    const std::string data = RepositoryDir() + "/tests/data/fulltext/";
    const std::string fullTextList = WriteAt(tmp, "FTX.list", data + "input_00.txt\n");
    const std::string missing = tmp.file("no.json");
    const struct {
        std::string arguments, answer, error;
    } cases[] = {
        {"index '" + config + "' '" + list + "' '" + tmp.file("i") + "'", "index built in " + tmp.file("i") + "\n",
         ""},
        {"index '" + missing + "' '" + list + "' '" + tmp.file("j") + "'", "",
         "Error: the index build into " + tmp.file("j") + " failed: the configuration " + missing + " cannot be read"},
        {"index-fulltext tests/data/fulltext/config.txt '" + fullTextList + "' '" + tmp.file("F") + "'",
         "full-text index built in " + tmp.file("F") + "\n", ""},
        {"index-fulltext '" + missing + "' '" + fullTextList + "' '" + tmp.file("G") + "'", "",
         "qav: the full-text index build into " + tmp.file("G") + " failed"},
    };
    for (const auto& c : cases) {
        const std::string run = "cd '" + RepositoryDir() + "' && '" + QavPath() + "' " + c.arguments;
        const Result answers = Shell(run + " 2>/dev/null");
        EXPECT_EQ(c.answer, answers.output) << c.arguments;
        const Result messages = Shell(run + " 2>&1 >/dev/null");
        EXPECT_EQ(c.answer.empty() ? 1 : 0, messages.status) << c.arguments;
        EXPECT_NE(std::string::npos, messages.output.find(c.error)) << c.arguments << "\n" << messages.output;
    }
}

// Errors that are no Lua error text with a place still fail qav query: an
// error raised without its place, or a value that is not a text (said by
// its "__tostring" or named by its type), and a full-text program whose result
// passes the answer's size after its page, which once sent the page with
// the message behind it as an answer that seemed whole.
TEST(QavTool, QueryErrorsAfterAPageOrWithoutATextFail) {
    TempDir tmp;
    const std::string structured = qztest::BuildOneLineIndex(tmp, "index");
    const std::string data = RepositoryDir() + "/tests/data/fulltext/";
    WriteAt(tmp, "FTX.list", data + "input_00.txt\n");
    const std::string fullText = tmp.file("FTX");
    ASSERT_EQ(0, Qav("index-fulltext tests/data/fulltext/config.txt '" + tmp.file("FTX.list") + "' '" + fullText + "'")
                     .status);
    const struct {
        std::string index, program, answer;
    } cases[] = {
        {structured, "error({})\n", "{\"error\":\"the query program failed: error object is a table value\"}\n"},
        {structured, "error(nil)\n", "{\"error\":\"the query program failed: error object is a nil value\"}\n"},
        {structured, "error('x', 0)\n", "{\"error\":\"the query program failed: x\"}\n"},
        {structured, "error(42)\n", "{\"error\":\"the query program failed: 42\"}\n"},
        {structured, "error(setmetatable({}, {__tostring = function() return 'no index' end}))\n",
         "{\"error\":\"the query program failed: no index\"}\n"},
        {fullText, "error('x', 0)\n", "{\"error\":\"the query program failed: x\"}\n"},
        // The page alone fits, and so does the result.
        {fullText, "GetOrg(Should('Debian', -1), 10, 0, '')\nreturn string.rep('x', 10485000)\n",
         "error: the answer of the query is longer than 10485759 bytes; it is not returned\n"},
    };
    for (const auto& c : cases) {
        const Result run = Qav("query '" + c.index + "' \"" + c.program + "\"", true);
        EXPECT_EQ(1, run.status) << c.program;
        EXPECT_EQ(c.answer, run.output) << c.program;
    }
    // Standard error says which query failed, and why.
    const Result both = Qav("query '" + structured + "' 'return 1\n' 'error({})\n'");
    EXPECT_NE(std::string::npos,
              both.output.find("qav: query 2 answered an error: {\"error\":\"the query program failed: error object is a "
                               "table value\"}\n"))
        << both.output;
}

// Answers lost on their way out (standard output on a full disk) fail the
// run and say so on standard error; they once passed with status 0.
TEST(QavTool, AnswersThatCannotBeWrittenFail) {
    TempDir tmp;
    const std::string index = qztest::BuildOneLineIndex(tmp, "index");
    const std::string config = WriteAt(tmp, "config.json", qztest::ServiceConfig());
    const std::string corpus = WriteAt(tmp, "one.txt", qztest::Gbk("我/r 爱/v 上海/ns\n"));
    const std::string list = WriteAt(tmp, "corpus.lst", corpus + "\n");
    for (const std::string& arguments :
         {std::string("--version"), std::string("-h"), "query '" + index + "' 'return 6 * 7\n'",
          "query '" + index + "' 'return string.rep(\"x\", 100000)\n' 'return 1\n'",
          "index '" + config + "' '" + list + "' '" + tmp.file("built") + "'"}) {
        const Result run = Shell("cd '" + RepositoryDir() + "' && '" + QavPath() + "' " + arguments +
                                 " 2>&1 >/dev/full");
        EXPECT_EQ(1, run.status) << arguments << "\n" << run.output;
        EXPECT_NE(std::string::npos, run.output.find("qav: cannot write to standard output: No space left on device\n"))
            << arguments << "\n" << run.output;
    }
}

// The sentence and document information go where the configuration has the
// engine read them, also under names of its own.
TEST(QavTool, IndexWritesItsInformationWhereTheConfigurationNamesIt) {
    TempDir tmp;
    std::string config = qztest::ServiceConfig();
    config.replace(config.find("SentInfo.dat"), 12, "Sentences.dat");
    config.replace(config.find("DocInfo.txt"), 11, "Documents.txt");
    WriteAt(tmp, "config.json", config);
    WriteAt(tmp, "corpus.lst", WriteAt(tmp, "one.txt", qztest::Gbk("我/r 爱/v 上海/ns\n")) + "\n");
    const Result built = Qav("index config.json corpus.lst index", false, tmp.path());
    EXPECT_EQ(0, built.status) << built.output;
    EXPECT_EQ(std::string::npos, built.output.find("Warning: no")) << built.output;
    for (const char* name : {"Sentences.dat", "Documents.txt"})
        EXPECT_TRUE(std::filesystem::exists(tmp.file("index/") + name)) << name;
    for (const char* name : {"SentInfo.dat", "DocInfo.txt"})
        EXPECT_FALSE(std::filesystem::exists(tmp.file("index/") + name)) << name;
}

// A configuration that leaves index files unnamed is refused before the
// build writes anything: the message names the keys, and neither the
// working folder nor the index folder gets files named by bare suffixes.
TEST(QavTool, IndexWithoutItsFileNamesSaysWhichAreMissing) {
    const std::string all = "\"Data\", \"Offset\", \"WordList\", \"Unit\", \"OrgDat\", \"SentInfo\", \"DocInfo\"";
    const struct {
        std::string config;
        std::string missing;
    } cases[] = {
        {"{}", all},
        {"{\"FileInfo\":{}}", all},
        {"{\"FileInfo\":{\"Data\":\"Data\",\"Offset\":\"Offset\",\"WordList\":\"WordList.dat\",\"Unit\":"
         "\"Unit.dat\",\"OrgDat\":\"Org.dat\",\"SentInfo\":\"SentInfo.dat\"}}",
         "\"DocInfo\""},
        // A name that is no text names nothing.
        {"{\"FileInfo\":{\"Data\":1,\"Offset\":\"Offset\",\"WordList\":\"WordList.dat\",\"Unit\":\"Unit.dat\","
         "\"OrgDat\":\"Org.dat\",\"SentInfo\":\"SentInfo.dat\",\"DocInfo\":\"DocInfo.txt\"}}",
         "\"Data\""},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        const std::string work = tmp.file("work");
        std::filesystem::create_directories(work);
        WriteAt(tmp, "config.json", c.config);
        WriteAt(tmp, "corpus.lst", WriteAt(tmp, "one.txt", qztest::Gbk("我/r 爱/v 上海/ns\n")) + "\n");
        const Result built = Qav("index ../config.json ../corpus.lst index", false, work);
        EXPECT_EQ(1, built.status) << c.config << "\n" << built.output;
        EXPECT_NE(std::string::npos, built.output.find("Error: the \"FileInfo\" section of ../config.json names no "
                                                       "file for " + c.missing + ":"))
            << c.config << "\n" << built.output;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(work))
            left.push_back(entry.path().lexically_relative(work).string());
        // The build's log stays where the index would have been.
        std::sort(left.begin(), left.end());
        ASSERT_EQ(2u, left.size()) << c.config << "\n" << ::testing::PrintToString(left);
        EXPECT_EQ("index", left[0]);
        EXPECT_EQ(0u, left[1].rfind("index/qav_idx_", 0)) << left[1];
    }
}

// Help and version are answers (standard output, status 0); a command line
// that is none of the forms gets the usage on standard error.
TEST(QavTool, HelpAndVersion) {
    // The engine's version and the package's, each named.
    const std::string kVersions =
        "qav 4.0.260328.0600          version of the retrieval engine (the service's \"/version\" gives it)\n"
        "qavzel 1.0.0                 version of the package (its libraries, pkg-config and CMake files)\n";
    const struct {
        const char* arguments;
        int status;
        std::string answer;  // how standard output begins
    } cases[] = {
        {"-h", 0, "usage:\n"},
        {"--help", 0, "usage:\n"},
        {"-v", 0, kVersions},
        {"--version", 0, kVersions},
        {"--nothing", 2, ""},
        {"--help more", 2, ""},
    };
    for (const auto& c : cases) {
        const Result result = Qav(c.arguments, true);
        EXPECT_EQ(c.status, result.status) << c.arguments;
        EXPECT_EQ(0u, result.output.rfind(c.answer, 0)) << c.arguments << "\n" << result.output;
        EXPECT_EQ(c.answer.empty(), result.output.empty()) << c.arguments;
    }
}

// "qav serve INDEX PORT" started in the repository folder (or the folder
// given, with the program given), ready once it answers "/isactive"; stopped
// with SIGTERM by Stop, which gives its status.
class Service {
public:
    // host: "ADDR:" put before the port; "" for every interface.
    explicit Service(const std::string& index, const std::string& folder = RepositoryDir(),
                     const std::string& qav = QavPath(), const std::string& host = "127.0.0.1:")
        : port_(qztest::FreePort()) {
        std::vector<std::string> words = {"qav", "serve", index, host + std::to_string(port_)};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        if (posix_spawn_file_actions_init(&actions) != 0) return;
        if (posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) == 0 &&
            posix_spawn(&pid_, qav.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        for (int attempt = 0; pid_ && attempt < 600 && !active_.replied; ++attempt) {
            try {
                active_ = qztest::HttpGet(port_, "/isactive");
            } catch (const std::exception&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
    ~Service() { Stop(); }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    int port() const { return port_; }
    const qztest::HttpAnswer& active() const { return active_; }
    // The exit status after SIGTERM; -1 when it did not exit normally.
    int Stop() {
        if (!pid_) return -1;
        kill(pid_, SIGTERM);
        int status = 0;
        const bool waited = waitpid(pid_, &status, 0) == pid_;
        pid_ = 0;
        return waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    int port_;
    pid_t pid_ = 0;
    qztest::HttpAnswer active_;
};

TEST(QavTool, ServesUntilSigterm) {
    TempDir tmp;
    const std::string index = qztest::BuildOneLineIndex(tmp, "index");
    Service service(index);
    EXPECT_EQ("{\"status\":1}\n", service.active().body);
    EXPECT_EQ("{\"result\":\"42\"}\n", qztest::HttpPost(service.port(), "/struct", "return 6 * 7\n").body);
    EXPECT_EQ(0, service.Stop());
}

// A character GBK has no form for is refused on both roads of the program,
// the command line (which fails) and the service (an answer like any
// query's), rather than dropped from the query.
TEST(QavTool, CharactersOutsideGbkAreRefusedOnEveryRoad) {
    TempDir tmp;
    const std::string index = qztest::BuildOneLineIndex(tmp, "index");
    const std::string refusal = "(U+1F600) at character 3, which GBK";
    const Result run = Qav("query '" + index + "' '上海😀'");
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("qav: query 1 answered an error: {\"error\":\"the query holds")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(refusal)) << run.output;
    Service service(index);
    const qztest::HttpAnswer answer = qztest::HttpPost(service.port(), "/struct", "上海😀");
    EXPECT_EQ(200, answer.status);
    EXPECT_NE(std::string::npos, answer.body.find(refusal)) << answer.body;
    EXPECT_EQ(0, service.Stop());
}

// A copy of qav in a folder of its own, run from another one: neither holds
// utils/Parser.lua, nor does any folder above them. Programs run, each
// sentence that needs the script says where it was looked for, on every
// road, and the service stays in the folder it was started in, where a
// relative save folder is taken from. The copy finds the library through
// its run path, in a folder beside its own, as an installed qav does.
TEST(QavTool, WithoutTheParserScriptProgramsRunAndSentencesNameThePlacesLookedIn) {
    TempDir tmp;
    const std::string qav = tmp.file("bin/qav");
    std::filesystem::create_directories(tmp.file("bin"));
    std::filesystem::copy_file(QavPath(), qav);
    const auto libraries = (std::filesystem::path(tmp.file("bin")) / QZ_PROGRAM_TO_LIBRARIES).lexically_normal();
    std::filesystem::create_directories(libraries.parent_path());
    std::filesystem::create_directory_symlink(
        (std::filesystem::path(QavPath()).parent_path() / QZ_PROGRAM_TO_LIBRARIES).lexically_normal(), libraries);
    std::filesystem::permissions(qav, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    const std::string work = tmp.file("work");
    std::filesystem::create_directories(work + "/saves");
    auto run = [&](const std::string& arguments) {
        return Qav(arguments, true, work, qav);
    };
    const std::string missing =
        "{\"error\":\"utils/Parser.lua not found; looked in: " + work + " (the working folder), " + tmp.file("bin") +
        " (the program's folder) and the folders above it, ";

    std::string config = qztest::ServiceConfig();
    config.replace(config.find("\"CatTable\""), 0, "\"SavePath\":\"saves\",");
    const std::string corpus = WriteAt(tmp, "one.txt", qztest::Gbk("我/r 爱/v 上海/ns\n"));
    WriteAt(tmp, "corpus.lst", corpus + "\n");
    ASSERT_EQ(0, run("index '" + WriteAt(tmp, "config.json", config) + "' '" + tmp.file("corpus.lst") + "' index").status);
    const Result structured = run("query index 'return 6 * 7\n' 上海");
    EXPECT_EQ(0u, structured.output.rfind("42\n" + missing, 0)) << structured.output;

    const std::string data = RepositoryDir() + "/tests/data/fulltext/";
    WriteAt(tmp, "FTX.list", data + "input_00.txt\n");
    ASSERT_EQ(0, run("index-fulltext '" + data + "config.txt' ../FTX.list FTX").status);
    for (const std::string query : {"Debian", "{\"Func\":\"Query\",\"Query\":\"Debian\",\"Type\":0,\"PageNum\":10,\"PageNo\":0}"}) {
        const Result fullText = run("query FTX '" + query + "'");
        EXPECT_EQ(0u, fullText.output.rfind(missing, 0)) << query << "\n" << fullText.output;
    }

    Service service(work + "/index", work, qav);
    ASSERT_TRUE(service.active().replied);
    const std::string answer = qztest::HttpPost(service.port(), "/struct", "上海").body;
    EXPECT_NE(std::string::npos, answer.find("utils/Parser.lua not found; looked in: " + work)) << answer;
    EXPECT_EQ("{\"result\":\"1\"}\n",
              qztest::HttpPost(service.port(), "/struct", "return Save('kept', 'saved.txt')\n").body);
    EXPECT_EQ(0, service.Stop());
    EXPECT_EQ("kept\n", qztest::ReadFile(work + "/saves/saved.txt"));
}

// "ADDR:PORT" keeps the service on that interface: another loopback
// address of the machine is refused.
TEST(QavTool, ServesOnTheInterfaceItIsGiven) {
    TempDir tmp;
    const std::string index = qztest::BuildOneLineIndex(tmp, "index");
    for (const char* host : {"127.0.0.1:", "http://127.0.0.1:"}) {
        Service service(index, RepositoryDir(), QavPath(), host);
        EXPECT_EQ("{\"status\":1}\n", service.active().body) << host;
        EXPECT_TRUE(qztest::AcceptsConnection("127.0.0.1", service.port())) << host;
        EXPECT_FALSE(qztest::AcceptsConnection("127.0.0.2", service.port())) << host;
        EXPECT_EQ(0, service.Stop());
    }
}

// The text between the quotes that follow key in line ("" when none).
std::string Quoted(const std::string& line, const std::string& key) {
    const size_t at = line.find(key + " '");
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 2;
    return line.substr(start, line.find('\'', start) - start);
}

// The examples of "Full-text indexes" in docs/host-program.md, run as the
// guide shows them on the bundled sample: each answer begins as its comment
// says (up to its "..."), and "the same answer" repeats the one before.
TEST(QavTool, TheFullTextGuideAnswersAsItSays) {
    const std::string doc = qztest::ReadFile(RepositoryDir() + "/docs/host-program.md");
    const size_t from = doc.find("### Full-text indexes");
    ASSERT_NE(from, std::string::npos);
    std::vector<std::string> lines;
    std::istringstream section(doc.substr(from, doc.find("\n## ", from) - from));
    for (std::string line; std::getline(section, line);)
        if (line.rfind("    ", 0) == 0) lines.push_back(line.substr(4));

    TempDir tmp;
    const std::string data = RepositoryDir() + "/tests/data/fulltext/";
    const std::string index = tmp.file("FTX");
    WriteAt(tmp, "FTX.list", data + "input_00.txt\n" + data + "input_01.txt\n" + data + "input_02.txt\n");
    auto inFolder = [&](std::string text) {
        for (size_t at = 0; (at = text.find("FTX", at)) != std::string::npos; at += index.size())
            text.replace(at, 3, index);
        return text;
    };
    std::unique_ptr<Service> service;
    std::string previous;
    int examples = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t hash = line.find("  # ");
        std::string command = line.substr(0, hash);
        std::string expected = hash == std::string::npos ? "" : line.substr(hash + 4);
        if (expected.empty() && i + 1 < lines.size() && lines[i + 1].find_first_not_of(' ') == lines[i + 1].find("# ")) {
            const std::string& comment = lines[++i];
            expected = comment.substr(comment.find("# ") + 2);
        }
        SCOPED_TRACE(line);
        std::string answer;
        if (command.rfind("qav index-fulltext ", 0) == 0) {
            const Result built = Qav(inFolder(command.substr(4)));
            ASSERT_EQ(built.status, 0) << built.output;
            ASSERT_NE(built.output.find("full-text index built in"), std::string::npos) << built.output;
            continue;
        } else if (command.rfind("qav query ", 0) == 0) {
            const Result run = Qav(inFolder(command.substr(4)), true);
            ASSERT_EQ(run.status, 0) << run.output;
            answer = run.output;
        } else if (command.rfind("qav serve ", 0) == 0) {
            service = std::make_unique<Service>(index);
            ASSERT_TRUE(service->active().replied);
            continue;
        } else if (command.rfind("curl ", 0) == 0) {
            ASSERT_TRUE(service);
            std::string body = Quoted(command, "--data-binary");
            if (body.empty()) body = Quoted(command, "--data");
            const std::string route = command.substr(command.rfind('/'));
            answer = qztest::HttpPost(service->port(), route.substr(0, route.find(' ')), body).body;
        } else {
            continue;
        }
        ++examples;
        while (!expected.empty() && expected.back() == ' ') expected.pop_back();
        if (expected == "the same answer") {
            EXPECT_EQ(answer, previous);
        } else if (expected == "the program of the query") {
            EXPECT_NE(answer.find("--Lua\nlocal h = Should("), std::string::npos) << answer;
        } else {
            const bool cut = expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0;
            if (cut) expected.resize(expected.size() - 3);
            EXPECT_EQ(answer.substr(0, cut ? expected.size() : answer.size()), cut ? expected : expected + "\n");
        }
        previous = answer;
    }
    EXPECT_EQ(examples, 7);
    if (service) {
        EXPECT_EQ(0, service->Stop());
    }
}

}  // namespace
