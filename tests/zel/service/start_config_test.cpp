// Start-up from a configuration file, its entry loaders and the named
// services of the registry.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <lua.hpp>

#include <string>
#include <thread>

#include "include/zellib.h"
#include "zel/lattice/error_msg.h"
#include "support/test_support.h"
#include "zel/rules/tables/table_functions.h"
#include "zel/service/config_loaders.h"
#include "zel/service/server_start.h"
#include "zel/service/service_registry.h"
#include "zel/service/start_state.h"

namespace zel {
namespace {

// Each test starts from a clean process state: no start, no folders, no
// services.
class StartTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        ExitServer();
        g_psFSAPath.clear();
        g_psTablePath.clear();
        g_psHostDataFolder.clear();
        g_szLogFile.clear();
        g_Server.clear();
    }
    // Two rule folders a and b, each with a configuration "a.cfg", "b.cfg"
    // naming it: a holds the network NP, b the network HELLO.
    void TwoRuleFolders(const std::string& a, const std::string& b) {
        for (const auto& [folder, net] : {std::pair{a, "NP"}, std::pair{b, "HELLO"}}) {
            ASSERT_EQ(mkdir(folder.c_str(), 0775), 0);
            const std::string list = folder + "/" + net + ".txt";
            qztest::WriteFile(list, "FSA " + std::string(net) + "\nPOS=a Entry: [POS=n]\n{\n  AddGridKV(\"X\", \"1\")\n}\n");
            ASSERT_TRUE(RuleIdx2(list.c_str(), folder.c_str()));
            qztest::WriteFile(folder + ".cfg", "FSA:{\"Path\":\"" + folder + "\"}\n");
        }
    }
    // Runs the network over a small sentence: -1 answers an unknown network,
    // 0 when no start is in force.
    static int Runs(void* h, const char* net) {
        ZEL_SetText(h, R"({"Units":["红","苹果"],"POS":["a","n"]})");
        return ZEL_RunFSA(h, net, "Lang=Lua", nullptr, 0);
    }
    std::string Url(const char* service) {
        char url[ZEL_URL_BYTES] = "x";
        ZEL_GetServiceURL(service, url);
        return url;
    }
    qztest::TempDir dir;
};

TEST_F(StartTest, ConfigurationWithEveryKindOfLineStarts) {
    const std::string rules = dir.file("rules");
    const std::string tables = dir.file("tables");
    qztest::WriteFile(dir.file("config.txt"),
                      "# a comment line\r\n"
                      "{\"Type\":\"FSA\",\"Path\":\"" + rules + "\",\"Data\":[]}\r\n"
                      "Table:{\"Path\":\"" + tables + "\",\"Data\":[]}\n"
                      "Service:{\"Name\":\"seg\",\"Path\":\"http://h/segment/\"}\n"
                      "Service:{\"Name\":\"colon\",\"Path\":\"h:8080/a/b\"}\n"
                      "Service:{\"Name\":\"slash\",\"Path\":\"h/a\"}\n"
                      "Service:{\"Name\":\"bare\",\"Path\":\"h\"}\n"
                      "Service:{\"name\":\"ip\",\"IP\":\"10.0.0.1\",\"Port\":9000,\"Path\":\"run\"}\n"
                      "{\"Type\":\"Log\",\"Path\":\"logs\",\"Data\":\"run.txt\"}\n");
    EXPECT_TRUE(InitServer(dir.file("config.txt").c_str()));
    EXPECT_TRUE(g_bIsInit);
    // The start-up state has the rule-action functions.
    ASSERT_NE(Get_lua_State(), nullptr);
    EXPECT_EQ(lua_getglobal(Get_lua_State(), "SetHead"), LUA_TFUNCTION);
    lua_pop(Get_lua_State(), 1);
    EXPECT_EQ(g_psFSAPath, rules);
    EXPECT_EQ(g_psTablePath, tables);
    EXPECT_EQ(g_szLogFile, "logs/run.txt");
    EXPECT_EQ(Url("seg"), "http://h:80/segment/");
    EXPECT_EQ(Url("colon"), "http://h:8080/a/b");
    EXPECT_EQ(Url("slash"), "http://h:80/a");
    EXPECT_EQ(Url("bare"), "http://h/");
    EXPECT_EQ(Url("ip"), "http://10.0.0.1:9000/run");
    EXPECT_EQ(Url("none"), "");
    EXPECT_EQ(ZEL_GetServiceURL("none", nullptr), 0);
    ExitServer();
    EXPECT_EQ(Get_lua_State(), nullptr);
    // Services and folders outlive the start.
    EXPECT_EQ(Url("bare"), "http://h/");
    EXPECT_EQ(g_psFSAPath, rules);
}

TEST_F(StartTest, MissingFileFailsAndALaterGoodFileStarts) {
    EXPECT_FALSE(InitServer(dir.file("missing.txt").c_str()));
    EXPECT_FALSE(g_bIsInit);
    EXPECT_TRUE(g_psFSAPath.empty());
    qztest::WriteFile(dir.file("config.txt"), "Service:{\"Name\":\"s\",\"Path\":\"h/a\"}\n");
    EXPECT_TRUE(InitServer(dir.file("config.txt").c_str()));
    EXPECT_EQ(Url("s"), "http://h:80/a");
    // Without FSA or Table entries both folders fall back to "./data".
    EXPECT_EQ(g_psFSAPath, "./data");
    EXPECT_EQ(g_psTablePath, "./data");
}

TEST_F(StartTest, DataFolderOverridesEntryFolders) {
    const std::string data = dir.file("d");
    qztest::WriteFile(dir.file("config.txt"), "FSA:{\"Path\":\"elsewhere\",\"Data\":[\"abc\"]}\n");
    EXPECT_EQ(ZEL_DataInit(dir.file("config.txt").c_str(), data.c_str()), 1);
    EXPECT_EQ(access(data.c_str(), F_OK), 0);
    EXPECT_EQ(g_psFSAPath, data);
    EXPECT_EQ(g_szNetPath, data);
    EXPECT_EQ(g_szFunc, data + "/abcfsa.sub");
    // The same start again, its folder spelt otherwise.
    EXPECT_EQ(ZEL_DataInit(dir.file("config.txt").c_str(), (data + "/.").c_str()), 1);
    EXPECT_EQ(g_psFSAPath, data);
}

// A reload reads the folders its configuration names, not those of the
// start it ends; a data folder the host gave stays the folder; a
// configuration that cannot be read leaves nothing loaded and says so.
TEST_F(StartTest, ReloadReadsTheFoldersOfItsConfiguration) {
    const std::string a = dir.file("a"), b = dir.file("b");
    TwoRuleFolders(a, b);
    const std::string missing = dir.file("missing.cfg");
    void* h = ZEL_LatticeInit();
    auto runs = [h](const char* net) { return Runs(h, net); };
    EXPECT_EQ(ZEL_DataInit((a + ".cfg").c_str(), nullptr), 1);
    EXPECT_EQ(runs("NP"), 1);
    EXPECT_EQ(runs("HELLO"), -1);
    const struct {
        std::string config;
        int answer, np, hello;
    } reloads[] = {
        {b + ".cfg", 1, -1, 1},
        {missing, 0, 0, 0},
        {a + ".cfg", 1, 1, -1},
    };
    for (const auto& r : reloads) {
        const size_t logBefore = std::string(MessageLog()).size();
        EXPECT_EQ(ZEL_ReLoad(r.config.c_str()), r.answer) << r.config;
        EXPECT_EQ(runs("NP"), r.np) << r.config;
        EXPECT_EQ(runs("HELLO"), r.hello) << r.config;
        const std::string added = std::string(MessageLog()).substr(logBefore);
        EXPECT_EQ(added.find(r.config + " was not read") != std::string::npos, r.answer == 0) << added;
    }
    // The host's data folder overrides every configuration's folder.
    EXPECT_EQ(ZEL_DataInit(nullptr, b.c_str()), 1);
    EXPECT_EQ(ZEL_ReLoad((a + ".cfg").c_str()), 1);
    EXPECT_EQ(runs("NP"), -1);
    EXPECT_EQ(runs("HELLO"), 1);
    ZEL_Term(h);
}

// A start holds until ZEL_ReLoad or ZEL_Term: another configuration (or
// another data folder) is refused with a message and changes nothing, the
// same one again is the same start.
TEST_F(StartTest, SecondStartIsRefusedAndChangesNothing) {
    const std::string a = dir.file("a"), b = dir.file("b");
    TwoRuleFolders(a, b);
    EXPECT_EQ(ZEL_DataInit((a + ".cfg").c_str(), nullptr), 1);
    void* h = ZEL_LatticeInit();
    const std::string folder = g_psFSAPath;
    EXPECT_EQ(ZEL_DataInit((a + ".cfg").c_str(), nullptr), 1);
    // The same file however it is named, through a link too.
    ASSERT_EQ(symlink((a + ".cfg").c_str(), dir.file("link.cfg").c_str()), 0);
    for (const std::string& same : {dir.path() + "/./a.cfg", dir.path() + "//a.cfg", b + "/../a.cfg",
                                    dir.file("link.cfg")}) {
        EXPECT_EQ(ZEL_DataInit(same.c_str(), nullptr), 1) << same;
        EXPECT_EQ(g_psFSAPath, folder);
    }
    const struct {
        std::string config, folder;
    } refused[] = {{b + ".cfg", ""}, {b + ".cfg", b}, {a + ".cfg", b}};
    for (const auto& start : refused) {
        const size_t logBefore = std::string(MessageLog()).size();
        EXPECT_EQ(ZEL_DataInit(start.config.c_str(), start.folder.empty() ? nullptr : start.folder.c_str()), 0)
            << start.config << " " << start.folder;
        EXPECT_NE(std::string(MessageLog()).substr(logBefore).find("started already; " + start.config + " is not read"),
                  std::string::npos);
        EXPECT_EQ(g_psFSAPath, folder);
        EXPECT_EQ(Runs(h, "NP"), 1);
        EXPECT_EQ(Runs(h, "HELLO"), -1);
    }
    ZEL_Term(h);
    EXPECT_EQ(ZEL_DataInit((b + ".cfg").c_str(), nullptr), 1);
    h = ZEL_LatticeInit();
    EXPECT_EQ(Runs(h, "HELLO"), 1);
    ZEL_Term(h);
}

// ZEL_Term ends the start with its folders: the next start reads the
// folders its own configuration names (or the data folder it is given).
TEST_F(StartTest, StartAfterTermReadsTheFoldersOfItsConfiguration) {
    const std::string a = dir.file("a"), b = dir.file("b");
    TwoRuleFolders(a, b);
    const struct {
        std::string config, folder;
        int np, hello;
    } starts[] = {
        {a + ".cfg", "", 1, -1},
        {b + ".cfg", "", -1, 1},
        {a + ".cfg", b, -1, 1},
        {a + ".cfg", "", 1, -1},
    };
    for (const auto& start : starts) {
        EXPECT_EQ(ZEL_DataInit(start.config.c_str(), start.folder.empty() ? nullptr : start.folder.c_str()), 1);
        void* h = ZEL_LatticeInit();
        EXPECT_EQ(Runs(h, "NP"), start.np) << start.config << " " << start.folder;
        EXPECT_EQ(Runs(h, "HELLO"), start.hello) << start.config << " " << start.folder;
        ZEL_Term(h);
    }
}

TEST_F(StartTest, EntryLoadersRefuseWhatTheyCannotUse) {
    EXPECT_FALSE(RuleInit("not json"));
    EXPECT_FALSE(RuleInit("{\"Data\":[\"abc\"]}"));
    g_psFSAPath = dir.file("absent");
    EXPECT_FALSE(RuleInit("{\"Path\":\"x\"}"));  // the folder does not exist
    g_psFSAPath = dir.path();
    EXPECT_FALSE(RuleInit("{\"Path\":\"x\",\"Data\":[]}"));
    qztest::WriteFile(dir.file("short.idx"), "");  // 9 bytes but not fsa.idx
    EXPECT_FALSE(RuleInit("{\"Path\":\"x\"}"));
    EXPECT_FALSE(CollInit("{\"Data\":[]}"));
    EXPECT_FALSE(LMInit("{\"Path\":\"m\",\"Left\":\"L\"}"));
    EXPECT_FALSE(LogInit("{\"Path\":\"logs\"}"));
    // A prefixed line's object may also hold the kind word; the second
    // hand-over (whole line, prefix included) does not parse.
    AddServer("{\"Name\":\"a\",\"Path\":\"h\"}");
    AddServer("{\"Name\":\"a\",\"Path\":\"h:81/p\"}");
    AddServer("{\"Name\":\"b\"}");
    EXPECT_EQ(Url("a"), "http://h:81/p");
    EXPECT_EQ(g_Server.count("b"), 0u);
}

// Hand-written GBK entries: a name ending in 誠 (D5 5C) reads as the
// character, whether its trail byte stands alone or doubled as older files
// had to write it; read as bytes it escaped the closing quote.
TEST_F(StartTest, GbkNamesEndingInByte5CReadAsTheCharacter) {
    const std::string sincere = qztest::Gbk("誠");
    for (const std::string& written : {sincere, sincere + "\\"}) {
        g_szLogFile.clear();
        EXPECT_TRUE(LogInit(("{\"Path\":\"logs" + written + "\",\"Data\":\"run" + written + "\"}").c_str()))
            << written;
        EXPECT_EQ(g_szLogFile, "logs" + sincere + "/run" + sincere);
        EXPECT_EQ(SegInit(("{\"Path\":\"seg" + written + "\"}").c_str()), 1);
        EXPECT_EQ(g_szSegPath, "seg" + sincere);
    }
    AddServer(("{\"Name\":\"s\",\"Path\":\"h/" + sincere + "\"}").c_str());
    EXPECT_EQ(Url("s"), "http://h:80/" + sincere);
}

TEST(ServiceRecord, SetServerKeepsTheOptionalTextsItIsNotGiven) {
    CServer server;
    server.SetServer("h", 81, "X-A: 1", "p", "cat", "gbk");
    server.SetServer("k", 82, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(server.ip, "k");
    EXPECT_EQ(server.port, 82);
    EXPECT_EQ(server.header, "");  // always set
    EXPECT_EQ(server.path, "p");
    EXPECT_EQ(server.category, "cat");
    EXPECT_EQ(server.charset, "gbk");
    server.SetServer(std::string(600, 'i').c_str(), 1, "", "", "", "");
    EXPECT_EQ(server.ip.size(), 511u);
    EXPECT_EQ(server.path, "");
}

// A rule base's bucket count that the machine cannot hold is cut to the
// most, with a message, instead of ending the process; the actions' time
// bound of the server is read beside it.
TEST_F(StartTest, RuleEntrySizesAreCheckedAndBounded) {
    const struct {
        std::string hashSize;  // as written in the entry, "" when absent
        int buckets;
        bool message;
    } cases[] = {
        {"", kDefaultRuleHashNum, false},
        {"4096", 4096, false},
        {"1000000000", kMaxRuleHashNum, true},
        {"2147483647", kMaxRuleHashNum, true},
        {"1e300", kMaxRuleHashNum, true},
        {"-5", kDefaultRuleHashNum, false},
        {"\"many\"", kDefaultRuleHashNum, false},
    };
    for (const auto& c : cases) {
        Reset();
        g_psFSAPath = dir.path();
        const std::string messagesBefore = MessageLog();
        const std::string entry =
            "{\"Path\":\"x\",\"Data\":[\"none\"]" + (c.hashSize.empty() ? "" : ",\"HashSize\":" + c.hashSize) + "}";
        EXPECT_TRUE(RuleInit(entry.c_str())) << entry;
        EXPECT_EQ(g_nRuleHashNum, c.buckets) << entry;
        // Start-up may log other things too (the rule base "none" is not
        // there): only a new line about HashSize counts.
        const std::string messages = MessageLog();
        const std::string added =
            messages.size() > messagesBefore.size() ? messages.substr(messagesBefore.size()) : std::string();
        EXPECT_EQ(added.find("HashSize") != std::string::npos, c.message) << entry;
    }
    const struct {
        std::string limit;
        int ms;
    } limits[] = {{"", kDefaultActionTimeLimitMs}, {"200", 200}, {"0", kDefaultActionTimeLimitMs},
                  {"\"2\"", kDefaultActionTimeLimitMs}, {"1e300", kDefaultActionTimeLimitMs}};
    for (const auto& c : limits) {
        Reset();
        g_psFSAPath = dir.path();
        const std::string entry =
            "{\"Path\":\"x\",\"Data\":[\"none\"]" + (c.limit.empty() ? "" : ",\"ActionTimeLimitMs\":" + c.limit) + "}";
        EXPECT_TRUE(RuleInit(entry.c_str())) << entry;
        EXPECT_EQ(g_nActionTimeLimitMs, c.ms) << entry;
    }
}

TEST_F(StartTest, LongLinesAreReadInPieces) {
    // The first piece (1,023 bytes) ends inside the padding; the rest is a
    // line of its own that names a service.
    const std::string pad(1023, ' ');
    qztest::WriteFile(dir.file("config.txt"), pad + "Service:{\"Name\":\"tail\",\"Path\":\"t\"}\n");
    EXPECT_TRUE(InitServer(dir.file("config.txt").c_str()));
    EXPECT_EQ(Url("tail"), "http://t/");
}

TEST_F(StartTest, ReadConfigJoinsModelPathsWithSlashes) {
    qztest::WriteFile(dir.file("lm.txt"), "LMPath:m\r\nLM_L:L\nLM_M:B\nLM_R:R\n");
    char paths[6][ZEL_PATH_BYTES] = {};
    EXPECT_EQ(ReadConfig(dir.file("lm.txt").c_str(), paths[0], paths[1], paths[2], paths[3], paths[4], paths[5]), 1);
    const char* expected[6] = {"m/L.idx", "m/L.dat", "m/B.idx", "m/B.dat", "m/R.idx", "m/R.dat"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(paths[i], expected[i]);
    EXPECT_EQ(ReadConfig(dir.file("none.txt").c_str(), paths[0], paths[1], paths[2], paths[3], paths[4], paths[5]), 0);
    EXPECT_EQ(SegInit("{\"Path\":\"seg\"}"), 1);
    EXPECT_EQ(g_szSegPath, "seg");
    EXPECT_EQ(SegInit("{}"), 0);
}

// Answers one request on 127.0.0.1 with its own body after the given reply
// prefix (a whole echo when the prefix is empty).
class EchoServer {
public:
    explicit EchoServer(std::string reply = "") : reply_(std::move(reply)) {
        listener_ = qztest::ListenOnLoopback(1, port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~EchoServer() {
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }

private:
    void Serve() {
        int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        std::string request;
        char chunk[4096];
        for (;;) {
            size_t blank = request.find("\r\n\r\n");
            if (blank != std::string::npos) {
                size_t at = request.find("Content-Length: ");
                size_t length = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
                if (request.size() >= blank + 4 + length) {
                    std::string body = reply_.empty() ? request.substr(blank + 4) : reply_;
                    std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                         "\r\nConnection: close\r\n\r\n" + body;
                    send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
                    break;
                }
            }
            ssize_t n = recv(connection, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            request.append(chunk, static_cast<size_t>(n));
        }
        close(connection);
    }
    std::string reply_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

void Register(const char* name, int port, const char* charset) {
    std::string entry = std::string("{\"Name\":\"") + name + "\",\"Path\":\"127.0.0.1:" + std::to_string(port) +
                        "/echo\",\"Charset\":\"" + charset + "\"}";
    AddServer(entry.c_str());
}

TEST_F(StartTest, CallServiceMarksObjectRepliesWithTheServiceName) {
    struct Case {
        const char* text;
        const char* charset;
        const char* expected;
    };
    const Case cases[] = {
        {"{\"a\":1}\n", "", "{\"a\":1,\"ST\":\"echo\"}"},
        {"plain text \r\n", "", "plain text"},
        {"{}", "", "{\"ST\":\"echo\"}"},
        {"{\"w\":\"中文\"}", "gbk", "{\"w\":\"中文\",\"ST\":\"echo\"}"},
        {"{\"w\":\"中文\"}", "GBK", "{\"w\":\"中文\",\"ST\":\"echo\"}"},
    };
    for (const Case& c : cases) {
        EchoServer server;
        Register("echo", server.port(), c.charset);
        char out[256] = "";
        const int n = ZEL_CallService(nullptr, "echo", c.text, out, sizeof out);
        EXPECT_STREQ(out, c.expected) << c.text;
        EXPECT_EQ(n, static_cast<int>(std::string(c.expected).size()));
    }
    char out[16] = "old";
    EXPECT_EQ(ZEL_CallService(nullptr, "unknown", "x", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
}

TEST_F(StartTest, CallServiceLeavesASmallBufferAlone) {
    EchoServer server;
    Register("echo", server.port(), "");
    char out[8] = "old";
    EXPECT_EQ(ZEL_CallService(nullptr, "echo", "{\"a\":1}", out, sizeof out), 19);
    EXPECT_STREQ(out, "old");
}

TEST_F(StartTest, CallDotPostsJsonAndWritesTheRawReply) {
    EchoServer server("{\"ok\":1}");
    Register("dot", server.port(), "");
    // The reply buffer receives the whole answer, headers included, first.
    char out[4096] = "old";
    EXPECT_EQ(ZEL_CallDot(nullptr, "dot", "{\"q\":2}", out, sizeof out), 1);
    EXPECT_STREQ(out, "{\"ok\":1}");
    EXPECT_EQ(ZEL_CallDot(nullptr, "unknown", "{}", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
}

}  // namespace
}  // namespace zel
