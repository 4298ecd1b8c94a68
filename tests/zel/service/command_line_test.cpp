// The "zel" program's modes, run as a child process for their exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "zel/service/output_names.h"

namespace {

struct ZelRun {
    int status;
    std::string out;
    std::string err;
};

// Runs "zel ARGS" in dir, after the shell commands before when given, and
// returns its exit status, standard output and standard error.
ZelRun RunZel(const qztest::TempDir& dir, const std::string& args, const std::string& before = "") {
    const std::string command = "cd '" + dir.path() + "' && " + before + " '" QZ_ZEL_PROGRAM "' " + args +
                                " > zel_stdout.txt 2> zel_stderr.txt";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1000, qztest::ReadFile(dir.file("zel_stdout.txt")),
            qztest::ReadFile(dir.file("zel_stderr.txt"))};
}

TEST(CommandLine, VersionUsageAndUnknownModes) {
    qztest::TempDir dir;
    ZelRun version = RunZel(dir, "-v");
    EXPECT_EQ(version.status, 1);
    EXPECT_EQ(version.out, "v4.0.260328.0611_linux\n");

    // Without arguments the usage comes with status 255, asked for with 0;
    // it names every mode on a line of its own.
    for (const auto& [args, status] : {std::pair<const char*, int>{"", 255}, {"-h", 0}, {"--help", 0}}) {
        const ZelRun usage = RunZel(dir, args);
        EXPECT_EQ(usage.status, status) << args;
        EXPECT_EQ(usage.out.rfind("zel v4.0.260328.0611_linux\n\nUsage:\n", 0), 0u) << args;
        for (const char* mode : {"-v", "-h", "-fsa", "-idxrulelog", "-table", "-dump", "-lua", "-file", "-files",
                                 "-http", "-run", "-idxnet", "-idxnetlog", "-idxngram", "-idxngram_lm"})
            EXPECT_NE(usage.out.find(std::string("/zel ") + mode + " "), std::string::npos) << mode;
        for (const char* alias : {"-fsa_l", "-fsa_s", "-idxrule", "-idx:", "-table_l", "-table_s", "-idxtable",
                                  "-idxcol", "-httpd", "-httpjp"})
            EXPECT_NE(usage.out.find(alias), std::string::npos) << alias;
        // A success with an error status is said where it happens.
        EXPECT_NE(usage.out.find("exit status 255 when built, 1 when not"), std::string::npos);
    }

    // Wrong counts fail: the rule modes print the usage; the other modes,
    // which once did nothing and passed, say which mode and print the usage
    // on standard error.
    EXPECT_EQ(RunZel(dir, "-fsa a").status, 255);
    EXPECT_EQ(RunZel(dir, "-idxrulelog a b").status, 255);
    for (const char* args : {"-table a", "-table a b c", "-table_l", "-idxcol a b c", "-dump zel.cfg",
                             "-dump zel.cfg a b", "-lua", "-file config.txt MAIN in.txt", "-file",
                             "-files config.txt MAIN list.txt", "-files"}) {
        const ZelRun wrong = RunZel(dir, args);
        EXPECT_EQ(wrong.status, 255) << args;
        EXPECT_EQ(wrong.out, "") << args;
        const std::string option(args, std::strcspn(args, " "));
        EXPECT_EQ(wrong.err.rfind("zel: wrong number of arguments for " + option + "\nzel v4.0.260328.0611_linux\n",
                                  0),
                  0u)
            << args << wrong.err;
    }
}

// What a script sees: the exit status, the answers on standard output and
// a failure's reason on standard error.
TEST(CommandLine, OptionsAnswerAsUnixToolsDo) {
    qztest::TempDir dir;
    const std::string usage = "zel v4.0.260328.0611_linux\n\nUsage:\n";
    const struct {
        const char* args;
        int status;
        std::string out;  // how standard output begins
        std::string err;  // how standard error begins
    } cases[] = {
        {"-h", 0, usage, ""},
        {"--help", 0, usage, ""},
        {"-v", 1, "v4.0.260328.0611_linux\n", ""},
        {"--version", 0,
         "zel v4.0.260328.0611_linux   version of the grammar engine (\"zel -v\" and the server's \"/version\" give it)\n"
         "qavzel 1.0.0                 version of the package (its libraries, pkg-config and CMake files)\n",
         ""},
        {"-nothing", 2, "", "zel: unknown option -nothing\n" + usage},
        {"--bogus x", 2, "", "zel: unknown option --bogus\n" + usage},
        {"-help", 2, "", "zel: unknown option -help\n" + usage},
    };
    for (const auto& c : cases) {
        const ZelRun run = RunZel(dir, c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << c.args;
        EXPECT_EQ(run.out.empty(), c.out.empty()) << c.args;
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.args;
        EXPECT_EQ(run.err.empty(), c.err.empty()) << c.args;
    }
    // The usage ends with the exit statuses.
    EXPECT_NE(RunZel(dir, "-h").out.find("\nExit status: 0 done; 255 the mode failed"), std::string::npos);
}

TEST(CommandLine, CompilesRulesAndTablesIntoFolder) {
    qztest::TempDir dir;
    qztest::WriteFile(dir.file("np.txt"), "FSA NP\n( a )\n{\nf()\n}\n");
    EXPECT_EQ(RunZel(dir, "-fsa np.txt out").status, 0);
    EXPECT_FALSE(qztest::ReadFile(dir.file("out/npfsa.idx")).empty());
    EXPECT_FALSE(qztest::ReadFile(dir.file("out/npfsa.dat")).empty());
    // A network that fails leaves the others compiled, and fails the mode
    // with the failed networks named, in both forms of the mode.
    qztest::WriteFile(dir.file("two.txt"), "FSA NP\n( a )\n{\nf()\n}\nFSA VP\n( b\n{\nf()\n}\nFSA PP\n( c ) $x\n");
    for (const char* args : {"-fsa two.txt out", "-fsa_l two.txt out/two.idx out/two.dat", "-idxrulelog two.txt t.idx t.dat"}) {
        const ZelRun failed = RunZel(dir, args);
        EXPECT_EQ(failed.status, 255) << args;
        EXPECT_NE(failed.err.find("Error: two.txt: 2 networks failed to compile: VP and PP\n"), std::string::npos)
            << args << "\n" << failed.err;
    }
    EXPECT_FALSE(qztest::ReadFile(dir.file("out/twofsa.idx")).empty());

    qztest::WriteFile(dir.file("words.tab"), qztest::Gbk(".T\n甲\n"));
    qztest::WriteFile(dir.file("out/wordstable.dat"), "stale");
    // The table modes answer -1 even after a build.
    const ZelRun built = RunZel(dir, "-table words.tab out/");
    EXPECT_EQ(built.status, 255);
    EXPECT_EQ(built.out, "");
    EXPECT_FALSE(qztest::ReadFile(dir.file("out/wordstable.idx")).empty());
    EXPECT_NE(qztest::ReadFile(dir.file("out/wordstable.dat")), "stale");
    // A build that fails answers 1 and says why: a source that cannot be
    // opened or is a folder, a folder that cannot be written.
    qztest::WriteFile(dir.file("plain"), "a file");
    const struct {
        const char* args;
        const char* err;
    } failures[] = {
        {"-table missing.tab out/", "Error: cannot open the table source missing.tab\n"},
        {"-table out out/", "Error: the table source out is not a file\n"},
        {"-table_s words.tab plain", "Warning:No Write to file plain/wordstable.dat.part: Not a directory\n"},
    };
    for (const auto& failure : failures) {
        const ZelRun failed = RunZel(dir, failure.args);
        EXPECT_EQ(failed.status, 1) << failure.args;
        EXPECT_EQ(failed.out, "") << failure.args;
        EXPECT_EQ(failed.err, failure.err) << failure.args;
    }
}

// A table build stopped part-way (Ctrl-C) leaves the pair that was there,
// not one short of its later tables that would load as if whole.
TEST(CommandLine, ATableBuildStoppedPartWayLeavesThePairItHad) {
    qztest::TempDir dir;
    qztest::WriteFile(dir.file("words.tab"), qztest::Gbk(".T\n甲\n"));
    ASSERT_EQ(RunZel(dir, "-table words.tab out").status, 255);
    const std::string idx = dir.file("out/wordstable.idx"), dat = dir.file("out/wordstable.dat");
    const std::string oldIdx = qztest::ReadFile(idx), oldDat = qztest::ReadFile(dat);
    ASSERT_FALSE(oldIdx.empty());

    // A first table, then one large enough to stop the build in.
    std::string source = ".A\n甲\n.B\n";
    for (int item = 0; item < 300000; ++item) source += "w" + std::to_string(item) + " K=v\n";
    qztest::WriteFile(dir.file("words.tab"), qztest::Gbk(source));
    const pid_t build = fork();
    if (build == 0) {
        signal(SIGINT, SIG_DFL);
        if (chdir(dir.path().c_str()) == 0) execl(QZ_ZEL_PROGRAM, "zel", "-table", "words.tab", "out", nullptr);
        _exit(127);
    }
    ASSERT_GT(build, 0);
    bool firstTableWritten = false;
    for (int wait = 0; wait < 30000 && !firstTableWritten; ++wait) {
        firstTableWritten = !qztest::ReadFile(idx + ".part").empty();
        if (!firstTableWritten) usleep(1000);
    }
    kill(build, SIGINT);
    int status = 0;
    waitpid(build, &status, 0);
    ASSERT_TRUE(firstTableWritten);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(qztest::ReadFile(idx), oldIdx);
    EXPECT_EQ(qztest::ReadFile(dat), oldDat);

    // The next build takes the pair's place and leaves no part behind.
    qztest::WriteFile(dir.file("words.tab"), qztest::Gbk(".T\n乙\n"));
    ASSERT_EQ(RunZel(dir, "-table words.tab out").status, 255);
    EXPECT_NE(qztest::ReadFile(dat), oldDat);
    EXPECT_NE(access((idx + ".part").c_str(), F_OK), 0);
    EXPECT_NE(access((dat + ".part").c_str(), F_OK), 0);
}

// Writes that fail part-way: a file size limit that stops the program, the
// same limit with its signal ignored so that the writes fail, and a data
// target that is a folder, which no file can replace.
struct WriteFault {
    const char* what;
    const char* before;  // shell commands before zel
    bool folderAsData;
};
const WriteFault kWriteFaults[] = {
    {"stopped by the size limit", "ulimit -f 8 &&", false},
    {"writes refused", "ulimit -f 8 && trap '' XFSZ &&", false},
    {"data target a folder", "", true},
};

// A rule compile that cannot write its rule base whole leaves the one it had.
TEST(CommandLine, ARuleCompileThatFailsPartWayLeavesTheRuleBaseItHad) {
    qztest::TempDir dir;
    qztest::WriteFile(dir.file("np.txt"), "FSA NP\n( a )\n{\nf()\n}\n");
    ASSERT_EQ(RunZel(dir, "-fsa np.txt old").status, 0);
    const std::string oldIdx = qztest::ReadFile(dir.file("old/npfsa.idx"));
    const std::string oldDat = qztest::ReadFile(dir.file("old/npfsa.dat"));
    // Networks enough for a data file past the limit.
    std::string many;
    for (int n = 0; n < 400; ++n) many += "FSA N" + std::to_string(n) + "\n( a b c d e f g h )\n{\nf()\n}\n";
    qztest::WriteFile(dir.file("np.txt"), many);
    for (const WriteFault& fault : kWriteFaults) {
        qztest::TempDir out;
        const std::string idx = out.file("npfsa.idx"), dat = out.file("npfsa.dat");
        qztest::WriteFile(idx, oldIdx);
        if (fault.folderAsData) {
            ASSERT_EQ(mkdir(dat.c_str(), 0775), 0);
        } else {
            qztest::WriteFile(dat, oldDat);
        }
        const ZelRun run = RunZel(dir, "-fsa np.txt '" + idx + "' '" + dat + "'", fault.before);
        EXPECT_NE(run.status, 0) << fault.what;
        EXPECT_EQ(qztest::ReadFile(idx), oldIdx) << fault.what;
        if (!fault.folderAsData) {
            EXPECT_EQ(qztest::ReadFile(dat), oldDat) << fault.what;
        }
        EXPECT_NE(access((idx + ".old").c_str(), F_OK), 0) << fault.what;
    }
    // A rule list that cannot be read says why.
    const ZelRun noList = RunZel(dir, "-fsa missing.txt out");
    EXPECT_NE(noList.status, 0);
    EXPECT_NE(noList.err.find("Error open missing.txt\nError: cannot read missing.txt: No such file or directory\n"),
              std::string::npos)
        << noList.err;
    // A folder where none can be made says why.
    qztest::WriteFile(dir.file("plain"), "a file");
    const ZelRun noFolder = RunZel(dir, "-fsa np.txt plain/n.idx plain/n.dat");
    EXPECT_NE(noFolder.status, 0);
    EXPECT_NE(noFolder.err.find("Error: cannot make a work folder beside plain/n.idx: Not a directory\n"),
              std::string::npos)
        << noFolder.err;
    // Without a fault the same list replaces the rule base and leaves no part.
    ASSERT_EQ(RunZel(dir, "-fsa np.txt old").status, 0);
    EXPECT_GT(qztest::ReadFile(dir.file("old/npfsa.dat")).size(), 8192u);
    for (const char* left : {"old/npfsa.idx.part", "old/npfsa.dat.part", "old/npfsa.idx.old"})
        EXPECT_NE(access(dir.file(left).c_str(), F_OK), 0) << left;
}

// A compile whose writes start failing part-way, as on a full disk, stops at
// the first that fails and says why once, rather than once for every network
// after it.
TEST(CommandLine, ARuleCompileStopsAtTheFirstWriteThatFails) {
    qztest::TempDir dir;
    std::string many;
    for (int n = 0; n < 400; ++n) many += "FSA N" + std::to_string(n) + "\n( a b c d e f g h )\n{\nf()\n}\n";
    qztest::WriteFile(dir.file("np.txt"), many);
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0775), 0);
    const ZelRun run = RunZel(dir, "-fsa np.txt out/n.idx out/n.dat", "ulimit -f 8 && trap '' XFSZ &&");
    EXPECT_NE(run.status, 0);
    const std::string reason = "Error: cannot write out/n.dat.part: " + std::string(std::strerror(EFBIG)) + "\n";
    const size_t at = run.err.find(reason);
    EXPECT_NE(at, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(reason, at + 1), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Error Idx Rule Named"), std::string::npos) << run.err;
    EXPECT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 4) << run.err;
    EXPECT_NE(access(dir.file("out/n.dat").c_str(), F_OK), 0);
}

// A table build that reads no source or cannot write its pair whole leaves
// the pair it had.
TEST(CommandLine, ATableBuildThatFailsLeavesThePairItHad) {
    qztest::TempDir dir;
    qztest::WriteFile(dir.file("words.tab"), qztest::Gbk(".T\n甲\n"));
    ASSERT_EQ(RunZel(dir, "-table words.tab old").status, 255);
    const std::string oldIdx = qztest::ReadFile(dir.file("old/wordstable.idx"));
    const std::string oldDat = qztest::ReadFile(dir.file("old/wordstable.dat"));
    std::string source = ".A\n甲\n.B\n";
    for (int item = 0; item < 2000; ++item) source += "w" + std::to_string(item) + " K=v\n";
    qztest::WriteFile(dir.file("words.tab"), qztest::Gbk(source));
    std::vector<WriteFault> faults(std::begin(kWriteFaults), std::end(kWriteFaults));
    faults.push_back({"no source", "mkdir -p elsewhere && cd elsewhere &&", false});
    for (const WriteFault& fault : faults) {
        qztest::TempDir out;
        const std::string idx = out.file("wordstable.idx"), dat = out.file("wordstable.dat");
        qztest::WriteFile(idx, oldIdx);
        if (fault.folderAsData) {
            ASSERT_EQ(mkdir(dat.c_str(), 0775), 0);
        } else {
            qztest::WriteFile(dat, oldDat);
        }
        const ZelRun run = RunZel(dir, "-table words.tab '" + out.path() + "'", fault.before);
        EXPECT_NE(run.status, 255) << fault.what;
        EXPECT_EQ(qztest::ReadFile(idx), oldIdx) << fault.what;
        if (!fault.folderAsData) {
            EXPECT_EQ(qztest::ReadFile(dat), oldDat) << fault.what;
        }
    }
}

TEST(CommandLine, OutputBaseNames) {
    const struct {
        const char* source;
        const char* base;
    } cases[] = {
        {"rules/np.txt", "np"},
        {"a\\b\\np.txt", "np"},
        {"a\\b/np.x.txt", "np.x"},
        {"np", "np"},
    };
    for (const auto& c : cases) EXPECT_EQ(zel::SourceBaseName(c.source), c.base) << c.source;
    // 誠 is D5 5C in GBK: its trail byte is no separator.
    EXPECT_EQ(zel::SourceBaseName(qztest::Gbk("規則/誠.txt")), qztest::Gbk("誠"));
    EXPECT_EQ(zel::SourceBaseName(qztest::Gbk("誠/np.txt")), "np");
}

TEST(CommandLine, CompilesIntoAFolderWhoseGbkNameEndsInByte5C) {
    qztest::TempDir dir;
    qztest::WriteFile(dir.file("np.txt"), "FSA NP\n( a )\n{\nf()\n}\n");
    qztest::WriteFile(dir.file("words.tab"), qztest::Gbk(".T\n甲\n"));
    const std::string folder = qztest::Gbk("data誠");
    const ZelRun rules = RunZel(dir, "-fsa np.txt '" + folder + "'");
    EXPECT_EQ(rules.status, 0) << rules.err;
    EXPECT_FALSE(qztest::ReadFile(dir.file(folder + "/npfsa.idx")).empty());
    EXPECT_EQ(RunZel(dir, "-table words.tab '" + folder + "'").status, 255);
    EXPECT_FALSE(qztest::ReadFile(dir.file(folder + "/wordstable.idx")).empty());
}

TEST(CommandLine, LuaFileRunsAndReportsErrors) {
    qztest::TempDir dir;
    qztest::WriteFile(dir.file("ok.lua"), "print('hello', 2)\n");
    qztest::WriteFile(dir.file("bad.lua"), "print('first')\nerror('broken')\n");
    const ZelRun ok = RunZel(dir, "-lua ok.lua");
    EXPECT_EQ(ok.status, 0);
    EXPECT_NE(ok.out.find("hello\t2\n"), std::string::npos);
    // A file that raises an error or cannot be read fails the mode.
    const ZelRun bad = RunZel(dir, "-lua bad.lua");
    EXPECT_EQ(bad.status, 255);
    EXPECT_EQ(bad.out, "first\n");
    EXPECT_NE(bad.err.find("broken"), std::string::npos);
    qztest::WriteFile(dir.file("table.lua"), "error({})\n");
    const ZelRun table = RunZel(dir, "-lua table.lua");
    EXPECT_EQ(table.status, 255);
    EXPECT_EQ(table.err, "error object is a table value\n");
    const ZelRun missing = RunZel(dir, "-lua missing.lua");
    EXPECT_EQ(missing.status, 255);
    EXPECT_NE(missing.err.find("cannot open missing.lua"), std::string::npos) << missing.err;
}

// A Lua file is GBK, as the engine's texts are: one saved as UTF-8 is
// refused with the message the other files get, before it runs.
TEST(CommandLine, LuaFileThatIsNotGbkIsRefused) {
    qztest::TempDir dir;
    qztest::WriteFile(dir.file("u8.lua"), "print('ran')\nSetText('好雨')\n");
    const ZelRun utf8 = RunZel(dir, "-lua u8.lua");
    EXPECT_EQ(utf8.status, 255);
    EXPECT_EQ(utf8.err, "Error: u8.lua line 2 is not GBK text, it reads as UTF-8; convert the file to GBK\n");
    qztest::WriteFile(dir.file("gbk.lua"), qztest::Gbk("SetText('好雨') print(GetText())\n"));
    const ZelRun gbk = RunZel(dir, "-lua gbk.lua");
    EXPECT_EQ(gbk.status, 0);
    EXPECT_EQ(gbk.out, qztest::Gbk("好雨\n"));
}

// A GBK file whose bytes also read as UTF-8 (系统 is CF B5 CD B3, two Greek
// letters in UTF-8) is GBK and runs.
TEST(CommandLine, GbkLuaFileThatAlsoReadsAsUtf8Runs) {
    qztest::TempDir dir;
    qztest::WriteFile(dir.file("gbk.lua"), "SetText('\xCF\xB5\xCD\xB3') print(GetText())\n");
    const ZelRun gbk = RunZel(dir, "-lua gbk.lua");
    EXPECT_EQ(gbk.status, 0) << gbk.err;
    EXPECT_EQ(gbk.out, qztest::Gbk("系统\n"));
}

// The rule list's and the code's texts are GBK; the messages that name them
// beside a path (UTF-8, as typed) name them in UTF-8, so that a terminal
// shows the whole line.
TEST(CommandLine, MessagesNameGbkTextsInUtf8) {
    qztest::TempDir dir;
    qztest::WriteFile(dir.file("规则.txt"), qztest::Gbk("FSA 名词\nPOS=n\n{\n}\nFSA 动宾\n( POS=v POS=n\n{\n}\n"
                                                         "@代码\n{\n  error('坏了')\n}\n"));
    qztest::WriteFile(dir.file("run.lua"), qztest::Gbk("RunFSA('代码')\n"));
    qztest::WriteFile(dir.file("坏.lua"), qztest::Gbk("error('坏了')\n"));
    qztest::WriteFile(dir.file("zel.cfg"), "FSA:{\"Path\":\"data\"}\n");
    qztest::WriteFile(dir.file("in.txt"), qztest::Gbk("好雨\n"));
    const struct {
        const char* args;
        int status;
        std::vector<std::string> lines;  // found in standard output or error
    } cases[] = {
        {"-fsa_l 规则.txt data",
         255,
         {"Idxing FSA 名词\n", "Error: 规则.txt line 6: network 动宾: `(` is not closed\n",
          "Error Idx Rule Named 动宾\n", "Error: 规则.txt: 1 network failed to compile: 动宾\n"}},
        {"-lua run.lua zel.cfg", 0, {"Error: network 代码: action:1: 坏了\n"}},
        {"-lua 坏.lua", 255, {"坏.lua:1: 坏了\n"}},
        // A network typed on such a terminal is found by its name in the list.
        {"-file zel.cfg 代码 in.txt out.txt", 0, {"Error: network 代码: action:1: 坏了\n", "Done!\n"}},
        {"-file zel.cfg 没有 in.txt out.txt", 255, {"Error: the rule base has no network 没有\n"}},
    };
    for (const auto& c : cases) {
        const ZelRun run = RunZel(dir, c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        for (const std::string& line : c.lines)
            EXPECT_NE((run.out + run.err).find(line), std::string::npos) << c.args << "\n" << run.out << run.err;
    }
}

// A table built into dir/data and a configuration that names it, with a
// rule folder (where dumps are written, in its "table" folder).
void WriteEngine(const qztest::TempDir& dir) {
    qztest::WriteFile(dir.file("colors.tab"), qztest::Gbk(".颜色\n红\n绿\n"));
    ASSERT_EQ(RunZel(dir, "-table colors.tab data").status, 255);
    ASSERT_EQ(std::system(("mkdir -p '" + dir.file("data/table") + "'").c_str()), 0);
    qztest::WriteFile(dir.file("zel.cfg"), "Table:{\"Path\":\"data\"}\nFSA:{\"Path\":\"data\"}\n");
}

TEST(CommandLine, LuaFileRunsAgainstTheEngineOfItsConfiguration) {
    qztest::TempDir dir;
    WriteEngine(dir);
    qztest::WriteFile(dir.file("ask.lua"), qztest::Gbk("print(IsTable('颜色', '红'), IsTable('颜色', '蓝'))\n"));
    const struct {
        const char* args;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        // The configuration's FSA entry finds no rule base, and says so.
        {"-lua ask.lua zel.cfg", 0, "true\tfalse\n",
         "Error: the configuration's FSA folder data holds no rule base (NAMEfsa.idx)\n"},
        {"-lua ask.lua", 0, "false\tfalse\n", ""},  // no configuration: no tables
        // The file runs without an engine once the configuration is
        // reported, and the mode fails.
        {"-lua ask.lua missing.cfg", 255, "false\tfalse\n", "Error: cannot open the configuration missing.cfg\n"},
        {"-lua ask.lua zel.cfg extra", 0, "false\tfalse\n", ""},
    };
    for (const auto& c : cases) {
        const ZelRun run = RunZel(dir, c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_EQ(run.out, c.out) << c.args;
        EXPECT_EQ(run.err, c.err) << c.args;
    }
}

TEST(CommandLine, DumpWritesTheTableCluster) {
    qztest::TempDir dir;
    WriteEngine(dir);
    EXPECT_EQ(RunZel(dir, "-dump zel.cfg tables.txt").status, 0);
    const std::string dump = qztest::ReadFile(dir.file("data/table/tables.txt"));
    EXPECT_NE(dump.find(qztest::Gbk(".颜色\n")), std::string::npos) << dump;
    EXPECT_NE(dump.find(qztest::Gbk("绿")), std::string::npos) << dump;
    // A configuration that cannot be read starts nothing, fails and says so;
    // a wrong count fails and writes nothing.
    const ZelRun unread = RunZel(dir, "-dump missing.cfg other.txt");
    EXPECT_EQ(unread.status, 255);
    EXPECT_EQ(unread.err, "Error: cannot open the configuration missing.cfg\n");
    const ZelRun folder = RunZel(dir, "-dump data other.txt");
    EXPECT_EQ(folder.status, 255);
    EXPECT_EQ(folder.err, "Error: the configuration data is a folder, not a file\n");
    EXPECT_EQ(RunZel(dir, "-dump zel.cfg").status, 255);
    EXPECT_EQ(RunZel(dir, "-dump zel.cfg a b").status, 255);
    EXPECT_NE(access(dir.file("data/table/other.txt").c_str(), F_OK), 0);
    // A dump that cannot be written, its folder missing, fails and says so.
    ASSERT_EQ(std::system(("rm -r '" + dir.file("data/table") + "'").c_str()), 0);
    const ZelRun lost = RunZel(dir, "-dump zel.cfg tables.txt");
    EXPECT_EQ(lost.status, 255);
    EXPECT_NE(lost.err.find("Error: cannot write the table dump data/table/tables.txt (the folder data/table must "
                            "exist)\n"),
              std::string::npos)
        << lost.err;
    // So does one whose writes fail (a full disk).
    ASSERT_EQ(std::system(("mkdir '" + dir.file("data/table") + "'").c_str()), 0);
    ASSERT_EQ(symlink("/dev/full", dir.file("data/table/full.txt").c_str()), 0);
    const ZelRun full = RunZel(dir, "-dump zel.cfg full.txt");
    EXPECT_EQ(full.status, 255);
    EXPECT_NE(full.err.find("Error: cannot write the table dump data/table/full.txt: No space left on device\n"),
              std::string::npos)
        << full.err;
}

}  // namespace

namespace {

// The example run starts the running program for its builds, wherever it
// lies (the working folder holds no link to it), and a local example keeps
// the full Lua libraries.
TEST(CommandLine, ExampleRunUnpacksBuildsAndCopiesPrints) {
    qztest::TempDir dir;
    qztest::WriteFile(dir.file("ex.json"),
                      R"J({"LUA":"print('词语', 1)\nprint('@_@none.png')\nprint(io ~= nil, os.execute ~= nil)","tab":".T\n甲\n","fsa":"FSA NP\n( a )\n{\nf()\n}\n"})J");
    EXPECT_EQ(RunZel(dir, "-run ex.json out.txt").status, 0);
    EXPECT_EQ(qztest::ReadFile(dir.file("out.txt")), qztest::Gbk("词语\t1\ntrue\ttrue\n"));
    EXPECT_FALSE(qztest::ReadFile(dir.file("work/data/examtable.idx")).empty());
    EXPECT_FALSE(qztest::ReadFile(dir.file("work/data/examfsa.idx")).empty());
    EXPECT_EQ(qztest::ReadFile(dir.file("work/config.txt")),
              "{\"Type\":\"Table\",\"Path\":\"./work/data/\"}\r\n{\"Type\":\"FSA\",\"Path\":\"./work/data/\"}\r\n");
    // The rule source overwrites the table source.
    EXPECT_EQ(qztest::ReadFile(dir.file("work/exam.tab")), "FSA NP\n( a )\n{\nf()\n}\n");

    // Without "fsa" only the folders are made and the old files removed;
    // nothing ran, and the mode fails.
    qztest::WriteFile(dir.file("part.json"), R"J({"lua":"print(1)","tab":""})J");
    const ZelRun part = RunZel(dir, "-run part.json out.txt other/");
    EXPECT_EQ(part.status, 255);
    EXPECT_EQ(part.err, "Error: the example part.json has no \"fsa\" text\n");
    EXPECT_EQ(qztest::ReadFile(dir.file("out.txt")), "");
    EXPECT_EQ(qztest::ReadFile(dir.file("other/config.txt")), "");
    EXPECT_EQ(access(dir.file("other/image").c_str(), F_OK), 0);
}

// An example that cannot run fails the mode with the reason on standard
// error, as the other modes do.
TEST(CommandLine, ExampleRunThatCannotRunFails) {
    qztest::TempDir dir;
    ASSERT_EQ(std::system(("mkdir '" + dir.file("folder.json") + "'").c_str()), 0);
    qztest::WriteFile(dir.file("text.json"), "not an example");
    qztest::WriteFile(dir.file("list.json"), "[1, 2]");
    qztest::WriteFile(dir.file("ok.json"), R"J({"lua":"print(1)","tab":"","fsa":""})J");
    qztest::WriteFile(dir.file("raises.json"), R"J({"lua":"print('first')\nerror('broken')","tab":"","fsa":""})J");
    const struct {
        const char* args;
        const char* err;  // how standard error begins
    } cases[] = {
        {"-run missing.json", "Error: cannot open the example missing.json\n"},
        {"-run folder.json out.txt", "Error: the example folder.json is a folder, not an example file\n"},
        {"-run text.json", "Error: the example text.json is not a JSON object\n"},
        {"-run list.json", "Error: the example list.json is not a JSON object\n"},
        {"-run ok.json out.txt no/such/folder", "Error: cannot make the example's folder no/such/folder\n"},
    };
    for (const auto& c : cases) {
        const ZelRun run = RunZel(dir, c.args);
        EXPECT_EQ(run.status, 255) << c.args;
        EXPECT_EQ(run.out, "") << c.args;
        EXPECT_EQ(run.err.substr(0, std::strlen(c.err)), c.err) << c.args;
    }
    EXPECT_NE(access(dir.file("work").c_str(), F_OK), 0);

    // Code that raises an error fails the mode as "-lua" does; what it
    // printed before stays.
    const ZelRun raises = RunZel(dir, "-run raises.json out.txt");
    EXPECT_EQ(raises.status, 255);
    EXPECT_EQ(raises.out, "first\n");
    EXPECT_NE(raises.err.find("broken"), std::string::npos) << raises.err;
    EXPECT_EQ(RunZel(dir, "-run ok.json out.txt").status, 0);
    EXPECT_EQ(qztest::ReadFile(dir.file("out.txt")), "1\n");
    const ZelRun unwritten = RunZel(dir, "-run ok.json no/out.txt");
    EXPECT_EQ(unwritten.status, 255);
    EXPECT_EQ(unwritten.out, "");
    EXPECT_NE(unwritten.err.find("Error: cannot write the example's output no/out.txt\n"), std::string::npos)
        << unwritten.err;
    // So does one whose writes fail (a full disk); a device named as the
    // output is written, never removed (the run once replaced it by a file).
    ASSERT_EQ(symlink("/dev/full", dir.file("full.txt").c_str()), 0);
    const ZelRun full = RunZel(dir, "-run ok.json full.txt");
    EXPECT_EQ(full.status, 255);
    EXPECT_NE(full.err.find("Error: cannot write the example's output full.txt\n"), std::string::npos) << full.err;
    struct stat device {};
    EXPECT_EQ(stat(dir.file("full.txt").c_str(), &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
}

}  // namespace
