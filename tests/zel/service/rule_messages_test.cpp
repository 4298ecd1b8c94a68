// What a host learns when a rule base goes wrong: an action's Lua error in
// ZEL_GetLog with its network and line, its code dumped in the log folder,
// files that are not GBK refused, configuration entries that find nothing
// reported, and a rule list too large for the machine refused through
// ZEL_MakeRule without taking the host down.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "include/zellib.h"
#include "support/test_support.h"
#include "zel/lattice/error_msg.h"
#include "zel/lattice/lua_runner.h"
#include "zel/service/batch_run.h"
#include "zel/service/command_line.h"
#include "zel/service/example_run.h"
#include "zel/service/server_start.h"
#include "zel/service/start_state.h"

namespace zel {
namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class RuleMessages : public ::testing::Test {
protected:
    void SetUp() override {
        ExitServer();
        g_psFSAPath.clear();
        g_psTablePath.clear();
        ASSERT_TRUE(working_.entered());
        logBefore_ = std::string(MessageLog()).size();
    }
    void TearDown() override {
        if (handle_) ZEL_Term(handle_);
        ExitServer();
        SetActionDumpFolder("");
        g_psFSAPath.clear();
        g_psTablePath.clear();
    }
    // What the library's message log gained during the test.
    std::string NewMessages() const { return std::string(MessageLog()).substr(logBefore_); }
    // Compiles the list (UTF-8 here, GBK on disk) into the folder and starts
    // from a configuration of the given lines.
    void Start(const std::string& listName, const std::string& rules, const std::string& config) {
        qztest::WriteFile(dir_.file(listName), qztest::Gbk(rules));
        ASSERT_TRUE(RuleIdx2(dir_.file(listName).c_str(), dir_.path().c_str()));
        qztest::WriteFile(dir_.file("zel.cfg"), config);
        ZEL_DataInit(dir_.file("zel.cfg").c_str(), nullptr);
        handle_ = ZEL_LatticeInit();
    }

    qztest::TempDir dir_;
    qztest::TempDir cwd_;
    qztest::WorkingFolder working_{cwd_.path()};
    size_t logBefore_ = 0;
    void* handle_ = nullptr;
};

// The line of a run-time error counts the lines of the action, or of the
// library it lies in, not of the library code put in front of the action.
TEST_F(RuleMessages, ActionErrorsReachTheLogWithNetworkAndLine) {
    Start("bad.txt",
          "FuncLib lib\n  function Twice(x) return 2 * x end\n  function Fail() error(\"from the library\") end\n"
          "FSA BAD\nPOS=a Entry: [POS=n]\n{\n  local w = Twice(1)\n  Spam(w)\n}\n"
          "@WORSE\nPOS=a Entry: [POS=n]\n{\n  Fail()\n}\n"
          "@TABLE\nPOS=a Entry: [POS=n]\n{\n  error({})\n}\n"
          "@SAID\nPOS=a Entry: [POS=n]\n{\n  error(setmetatable({}, {__tostring = function() return 'said' end}))\n}\n",
          "FSA:{\"Path\":\"" + dir_.path() + "\"}\nLog:{\"Path\":\"" + dir_.path() + "\",\"Data\":\"run.txt\"}\n");
    ASSERT_EQ(1, ZEL_SetText(handle_, R"({"Units":["红","苹果"],"POS":["a","n"]})"));
    const struct {
        const char* network;
        const char* message;
    } cases[] = {
        {"BAD", "Error: network BAD: action:2: attempt to call a nil value (global 'Spam')"},
        {"WORSE", "Error: network WORSE: library lib:2: from the library"},
        // An error value that is no text says what it is.
        {"TABLE", "Error: network TABLE: error object is a table value"},
        {"SAID", "Error: network SAID: said"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(1, ZEL_RunFSA(handle_, c.network, "Lang=Lua", nullptr, 0));
        char out[4096] = "";
        ZEL_GetLog(handle_, out, static_cast<int>(sizeof out));
        EXPECT_NE(std::string::npos, std::string(out).find(c.message)) << out;
        EXPECT_NE(std::string::npos, NewMessages().find(c.message));
    }
    // The code as it ran is dumped in the log folder, not the working folder.
    EXPECT_NE(std::string::npos, qztest::ReadFile(dir_.file("BAD_log.lua")).find("  Spam(w)"));
    EXPECT_FALSE(Exists(cwd_.file("BAD_log.lua")));
}

// Tables a network names that the engine has not loaded are said at
// start-up, and, once an engine has started, when a list is compiled.
TEST_F(RuleMessages, TablesNoTableEntryLoadsAreReported) {
    qztest::WriteFile(dir_.file("units.tab"), qztest::Gbk(".timeunit\n日\n年\n"));
    TableIdx2(dir_.file("units.tab").c_str(), dir_.path().c_str());
    ASSERT_TRUE(Exists(dir_.file("unitstable.idx")));
    const std::string rules =
        "FSA TIME\n[POS=m] Tab=timeunit\n{\n  f()\n}\n@WHOLE\n[POS=m] [Word=timeunits&Type=Word]\n{\n  f()\n}\n"
        "@ENTRY\n#entry Entry0=[Tab=moments]\nPOS=m Entry0\n{\n  f()\n}\n";
    Start("time.txt", rules, "FSA:{\"Path\":\"" + dir_.path() + "\"}\n");
    const std::string unloaded = NewMessages();
    for (const char* message : {"Warning: network TIME uses table timeunit, which no Table entry loads",
                                "Warning: network WHOLE uses table timeunits, which no Table entry loads",
                                "Warning: network ENTRY uses table moments, which no Table entry loads"})
        EXPECT_NE(std::string::npos, unloaded.find(message)) << unloaded;

    ExitServer();
    g_psFSAPath.clear();
    g_psTablePath.clear();
    logBefore_ = std::string(MessageLog()).size();
    qztest::WriteFile(dir_.file("zel.cfg"),
                      "FSA:{\"Path\":\"" + dir_.path() + "\"}\nTable:{\"Path\":\"" + dir_.path() + "\"}\n");
    ZEL_DataInit(dir_.file("zel.cfg").c_str(), nullptr);
    const std::string loaded = NewMessages();
    EXPECT_EQ(std::string::npos, loaded.find("network TIME uses")) << loaded;
    EXPECT_NE(std::string::npos, loaded.find("network WHOLE uses table timeunits")) << loaded;

    logBefore_ = std::string(MessageLog()).size();
    qztest::WriteFile(dir_.file("more.txt"), qztest::Gbk("FSA MORE\nPOS=m\nTab=timeunit\n[Word=weekday&Type=Word]\n{\n  f()\n}\n"));
    EXPECT_EQ(1, ZEL_MakeRule(dir_.file("more.txt").c_str()));
    const std::string compiled = NewMessages();
    EXPECT_NE(std::string::npos,
              compiled.find("Warning: " + dir_.file("more.txt") +
                            " line 4: network MORE uses table weekday, which no Table entry loads"))
        << compiled;
    EXPECT_EQ(std::string::npos, compiled.find("uses table timeunit")) << compiled;
}

// A list named with dots compiles to names that a start from the folder
// (with or without a "Data" list) then loads.
TEST_F(RuleMessages, ListNamesMayHoldDots) {
    const char* const configs[] = {"", ",\"Data\":[\"t1.gbk\"]"};
    for (const char* data : configs) {
        ExitServer();
        g_psFSAPath.clear();
        if (handle_) ZEL_Term(handle_);
        Start("t1.gbk.txt", "FSA HELLO\n{\n  AddGridKV(\"Hi\", \"1\")\n}\n",
              "FSA:{\"Path\":\"" + dir_.path() + "\"" + data + "}\n");
        EXPECT_TRUE(Exists(dir_.file("t1.gbkfsa.idx")));
        ASSERT_EQ(1, ZEL_SetText(handle_, "你好"));
        EXPECT_EQ(1, ZEL_RunFSA(handle_, "HELLO", "Lang=Lua", nullptr, 0)) << data;
    }
}

TEST_F(RuleMessages, StartUpSaysWhatItDidNotFind) {
    struct Case {
        std::string config;
        std::string message;
    } cases[] = {
        {"FSA:{\"Path\":\"" + dir_.file("none") + "\"}\n",
         "Error: the configuration's FSA folder " + dir_.file("none") + " does not exist\n"},
        {"FSA:{\"Path\":\"" + dir_.path() + "\"}\n",
         "Error: the configuration's FSA folder " + dir_.path() + " holds no rule base (NAMEfsa.idx)\n"},
        {"FSA:{\"Path\":\"" + dir_.path() + "\",\"Data\":[\"gone\"]}\n",
         "Warning:Error open " + dir_.path() + "/gonefsa.dat or " + dir_.path() + "/gonefsa.idx\n"},
        {"Table:{\"Path\":\"" + dir_.path() + "\"}\n",
         "Error: the configuration's Table folder " + dir_.path() + " holds no table (NAMEtable.idx)\n"},
    };
    for (const Case& c : cases) {
        ExitServer();
        g_psFSAPath.clear();
        g_psTablePath.clear();
        logBefore_ = std::string(MessageLog()).size();
        qztest::WriteFile(dir_.file("zel.cfg"), c.config);
        ZEL_DataInit(dir_.file("zel.cfg").c_str(), nullptr);
        EXPECT_NE(std::string::npos, NewMessages().find(c.message)) << c.config << NewMessages();
    }
}

// Configuration, batch and table files saved as UTF-8 are refused.
TEST_F(RuleMessages, FilesThatAreNotGbkAreRefused) {
    const std::string utf8Config = dir_.file("utf8.cfg");
    qztest::WriteFile(utf8Config, "Service:{\"Name\":\"回声\",\"Path\":\"127.0.0.1:1/echo\"}\n");
    EXPECT_FALSE(InitServer(utf8Config.c_str()));
    EXPECT_NE(std::string::npos,
              NewMessages().find("Error: " + utf8Config +
                                 " line 1 is not GBK text, it reads as UTF-8; convert the file to GBK\n"));

    Start("main.txt", "FSA MAIN\n{\n  Return(GetText())\n}\n", "FSA:{\"Path\":\"" + dir_.path() + "\"}\n");
    qztest::WriteFile(dir_.file("in.txt"), "# sentences\n红苹果\n");
    EXPECT_FALSE(Parser_File("MAIN", dir_.file("in.txt").c_str(), dir_.file("out.txt").c_str(), 1));
    EXPECT_NE(std::string::npos, NewMessages().find("Error: " + dir_.file("in.txt") +
                                                    " line 2 is not GBK text, it reads as UTF-8; convert the file "
                                                    "to GBK\n"));
    qztest::WriteFile(dir_.file("in.txt"), qztest::Gbk("# sentences\n红苹果\n"));
    EXPECT_TRUE(Parser_File("MAIN", dir_.file("in.txt").c_str(), dir_.file("out.txt").c_str(), 1));

    qztest::WriteFile(dir_.file("colors.tab"), ".colors\n红色\n绿色\n");
    char out[1024] = "";
    EXPECT_EQ(0, ZEL_MakeTable(dir_.file("colors.tab").c_str(), out));
    EXPECT_NE(std::string::npos, NewMessages().find("Error: " + dir_.file("colors.tab") + " line 2 is not GBK text"));
}

// A zero byte would end a configuration line or a table word there and the
// start would go on with another path or word: such files are refused with
// their line, also the local configuration an example run copies.
TEST_F(RuleMessages, FilesWithAZeroByteAreRefused) {
    using namespace std::string_literals;
    const std::string said = " holds a zero byte, which a text file cannot hold\n";
    const std::string config = dir_.file("zero.cfg");
    qztest::WriteFile(config, "FSA:{\"Path\":\"rules\"}\nTable:{\"Path\":\"da\0ta\"}\n"s);
    EXPECT_FALSE(InitServer(config.c_str()));
    EXPECT_NE(std::string::npos, NewMessages().find("Error: " + config + " line 2" + said)) << NewMessages();

    char paths[6][ZEL_PATH_BYTES] = {};
    qztest::WriteFile(config, "LMPath:m\0odels\nLM_L:L\n"s);
    EXPECT_EQ(0, ReadConfig(config.c_str(), paths[0], paths[1], paths[2], paths[3], paths[4], paths[5]));
    EXPECT_NE(std::string::npos, NewMessages().find("Error: " + config + " line 1" + said));

    const std::string table = dir_.file("words.tab");
    qztest::WriteFile(table, qztest::Gbk(".words\n红色\n") + "ab\0cd\n"s);
    char out[1024] = "";
    EXPECT_EQ(0, ZEL_MakeTable(table.c_str(), out));
    EXPECT_NE(std::string::npos, NewMessages().find("Error: " + table + " line 3" + said));

    qztest::WriteFile(cwd_.file("config.txt"), "Service:{\"Name\":\"a\0b\",\"Path\":\"h\"}\n"s);
    qztest::WriteFile(dir_.file("example.json"), R"J({"lua":"print(1)","tab":"","fsa":""})J");
    run_example(dir_.file("example.json").c_str(), nullptr, cwd_.file("work").c_str(), 0);
    EXPECT_NE(std::string::npos, NewMessages().find("Error: " + cwd_.file("work") + "/config.txt line 1" + said));
}

// Sub-rules doubling at each level: the host's call comes back, the network
// is refused by name, nothing is left behind.
TEST_F(RuleMessages, MakeRuleRefusesANetworkTooLargeAndTheHostGoesOn) {
    std::string list = "FSA DEEP\nsub S24\n(\n[ 红 大 ]\n)\n";
    for (int i = 23; i >= 0; --i)
        list += "sub S" + std::to_string(i) + "\n(\n[ S" + std::to_string(i + 1) + " S" + std::to_string(i + 1) + " ]\n)\n";
    list += "S0 Entry: 苹果\n{\nf()\n}\n";
    qztest::WriteFile(dir_.file("deep.txt"), qztest::Gbk(list));
    qztest::WriteFile(dir_.file("zel.cfg"), "FSA:{\"Path\":\"" + dir_.path() + "\"}\n");
    ZEL_DataInit(dir_.file("zel.cfg").c_str(), nullptr);
    EXPECT_EQ(0, ZEL_MakeRule(dir_.file("deep.txt").c_str()));
    EXPECT_NE(std::string::npos, NewMessages().find("Error: network DEEP is too large: more than 200000 states"));
    EXPECT_TRUE(Exists(dir_.file("deepfsa.idx")));
    EXPECT_EQ("", qztest::ReadFile(dir_.file("deepfsa.dat")));
}

// A compile that did not happen is not reported as done.
TEST_F(RuleMessages, MakeRuleAnswersZeroForAListItCannotCompile) {
    qztest::WriteFile(dir_.file("zel.cfg"), "FSA:{\"Path\":\"" + dir_.path() + "\"}\n");
    ZEL_DataInit(dir_.file("zel.cfg").c_str(), nullptr);
    EXPECT_EQ(0, ZEL_MakeRule(nullptr));
    EXPECT_EQ(0, ZEL_MakeRule(""));
    EXPECT_EQ(0, ZEL_MakeRule(dir_.file("missing.txt").c_str()));
    qztest::WriteFile(dir_.file("np.txt"), qztest::Gbk("FSA NP\nEntry: 苹果\n{\nf()\n}\n"));
    EXPECT_EQ(1, ZEL_MakeRule(dir_.file("np.txt").c_str()));
}

}  // namespace
}  // namespace zel
