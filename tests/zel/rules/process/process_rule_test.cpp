// Rule processing over a small lattice: entries attached under a rule-set
// name, code networks, encoded action records and actions run as Lua.
#include <gtest/gtest.h>
#include <unistd.h>

extern "C" {
#include <lua.h>
}

#include <cstdint>
#include <cstring>
#include <tuple>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/platform/byte_codec.h"
#include "support/fsa_writer.h"
#include "support/test_support.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/scripting_hooks.h"
#include "zel/rules/match/engine.h"
#include "zel/rules/match/engine_search.h"
#include "zel/rules/net/rule_base.h"
#include "zel/rules/net/rule_net.h"
#include "zel/rules/ops/operator_table.h"
#include "zel/rules/process/action_text.h"
#include "zel/rules/process/match_log.h"
#include "zel/rules/process/process_rule.h"
#include "zel/rules/process/rule_entries.h"

namespace zel {
namespace {

using qztest::Gbk;

void Load(CRuleNet& net, const qztest::NetSpec& spec) {
    const std::string body = EncodeFsaBody(qztest::BuildFsaBlock(spec));
    ASSERT_TRUE(net.RuleNetInit_Buf(body.data(), body.size()));
    net.name = spec.name;
}

// ENTER, EXIT and one Return node holding code.
qztest::NetSpec CodeNet(const std::string& name, const std::string& code) {
    qztest::NetSpec spec;
    spec.name = name;
    spec.nodes = {{ENTER, ""}, {EXIT, ""}, {Return, code}};
    spec.edges = {{0, 2}, {2, 1}};
    return spec;
}

// The text of an action as made executable.
std::string Executable(CLattice& lattice, const CRuleNet& net, const std::string& action) {
    return *MakeExecutableCode(lattice, net, action).text;
}

int32_t At(const std::vector<char>& buffer, size_t offset) {
    return qz::bytes::Load<int32_t>(reinterpret_cast<const unsigned char*>(buffer.data()) + offset);
}

class ProcessRuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failing action leaves its code in the working folder.
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        g_bIsOutMsg = true;
        ASSERT_TRUE(lattice.LatticeInit(true));
        ASSERT_TRUE(lattice.LatticeBuild(Gbk("北京大学。").c_str()));
        Load(np, qztest::TwoWordNet("NP", kAction));
        base.UpdateRuleNet("NP", &np);
        saved = g_pRuleBase;
        g_pRuleBase = &base;
        ASSERT_TRUE(lattice.AddNewUnit(1, Gbk("北京").c_str(), kUnitWord, anchor, -1, false, ""));
        ASSERT_EQ(anchor, "(1,2)");
    }
    void TearDown() override {
        g_pRuleBase = saved;
        g_bIsOutMsg = false;
        EXPECT_EQ(chdir(cwd), 0);
    }
    CUnit& Anchor() {
        int index = 0;
        return *lattice.GetUnit(anchor.c_str(), index);
    }
    lua_Integer Global(const char* name) {
        lua_getglobal(lattice.L, name);
        const lua_Integer value = lua_tointeger(lattice.L, -1);
        lua_pop(lattice.L, 1);
        return value;
    }

    qztest::TempDir dir;
    char cwd[4096] = {};
    static constexpr const char* kAction = "hits = (hits or 0) + 1";
    CLattice lattice;
    CRuleNet np;
    CRuleBase base{64};
    CRuleBase* saved = nullptr;
    std::string anchor;
};

TEST_F(ProcessRuleTest, EncodedRecordHoldsActionAndPathNodes) {
    ASSERT_TRUE(AddToRuleInfo(lattice, "NP", Gbk("北京").c_str(), &np, Anchor(), nullptr));
    // The same unit, key and name again is one entry.
    ASSERT_TRUE(AddToRuleInfo(lattice, "NP", Gbk("北京").c_str(), &np, Anchor(), nullptr));
    std::vector<char> buffer(4096, '\x55');
    int counter = 0;
    EXPECT_EQ(ProcessRule(&lattice, "np", nullptr, buffer.data(), 4096, counter), 1);

    const std::string action = kAction;
    const std::string daxue = Gbk("大学"), beijing = Gbk("北京");
    std::string expected;
    auto put = [&](int32_t v) { qz::bytes::Append<int32_t>(expected, v); };
    put(1);
    put(static_cast<int32_t>(action.size()));
    expected += action;
    put(4 + 16 + 4 + 16 + 4);
    put(2);
    for (auto [tag, column, index, text] : {std::tuple{1, 3, -2, daxue}, std::tuple{0, 1, 2, beijing}}) {
        put(static_cast<int32_t>(text.size()) + 12);
        put(tag);
        put(column);
        put(index);
        expected += text;
    }
    EXPECT_EQ(counter, static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(buffer.data(), expected.size()), expected);
    EXPECT_EQ(Global("hits"), 0);

    // A buffer one byte too small for the record gets nothing, not even the
    // count, so the caller is not handed a record count of 0 as an answer.
    std::vector<char> small(expected.size(), '\x55');
    counter = 0;
    EXPECT_EQ(ProcessRule(&lattice, "NP", nullptr, small.data(), static_cast<int>(small.size()), counter), 1);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(std::string(small.begin(), small.end()), std::string(small.size(), '\x55'));
    // A buffer that cannot even hold the count is left alone.
    char tiny[3] = {9, 9, 9};
    counter = 0;
    ProcessRule(&lattice, "NP", nullptr, tiny, 3, counter);
    EXPECT_EQ(tiny[0], 9);
}

// An entry is kept once per unit and key however many a name holds: the
// same again is dropped before and after the name holds more than a few,
// and units or keys that differ are each kept, in the order they came.
TEST_F(ProcessRuleTest, EntriesAreKeptOncePerUnitAndKey) {
    std::vector<std::pair<UnitId, std::string>> kept;
    auto add = [&](int column, int index, const std::string& key) {
        CUnit& unit = lattice.columns[static_cast<size_t>(column)].units[static_cast<size_t>(index)];
        ASSERT_TRUE(AddToRuleInfo(lattice, "MANY", key.c_str(), &np, unit, nullptr));
    };
    // Each pair twice in a row, then all of them again.
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < 12; ++k) {
            for (int column : {0, 1}) {
                const std::string key = "key" + std::to_string(k);
                add(column, 1, key);
                add(column, 1, key);
                if (round == 0) kept.emplace_back(UnitId{column, 1}, key);
            }
        }
    }
    add(0, 1, "key0" + std::string(kUnitTextSize, 'x'));
    add(0, 1, "key0" + std::string(kUnitTextSize + 1, 'x'));
    add(0, 1, "key0" + std::string(kUnitTextSize, 'x'));
    const std::vector<CRuleInfo>& entries = lattice.ruleSets["MANY"].entries;
    ASSERT_EQ(entries.size(), kept.size() + 2);
    for (size_t k = 0; k < kept.size(); ++k) {
        EXPECT_EQ(entries[k].unit, kept[k].first) << k;
        EXPECT_EQ(entries[k].key, kept[k].second) << k;
    }
}

TEST_F(ProcessRuleTest, LuaModeRunsEachMatchOnceAndLogs) {
    ASSERT_TRUE(SetRuleSet(lattice, anchor.c_str(), Gbk("北京").c_str(), "np", nullptr));
    std::vector<char> buffer(64, '\x55');
    int counter = -1;
    EXPECT_EQ(ProcessRule(&lattice, "NP", nullptr, buffer.data(), 64, counter), 1);
    EXPECT_EQ(counter, -1);
    EXPECT_EQ(buffer[0], '\x55');
    EXPECT_EQ(Global("hits"), 1);
    std::vector<std::string> log;
    lattice.CollectLog(log);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(qztest::Utf8(log[0]), "Match(NP):北京(北京)+大学(大学)\nParam:\n");
    EXPECT_EQ(Anchor().ruleCount, 1);
    EXPECT_EQ(lua_gettop(lattice.L), 0);
    // A name that denotes nothing.
    EXPECT_EQ(ProcessRule(&lattice, "VP", nullptr, buffer.data(), 64, counter), 0);
    EXPECT_EQ(ProcessRule(nullptr, "NP", nullptr, buffer.data(), 64, counter), 0);
}

// Each logged match shows the parameters its run held, also after runs
// that held others; a line logged before is not logged again.
TEST_F(ProcessRuleTest, LoggedMatchesShowTheirRunsParameters) {
    ASSERT_TRUE(SetRuleSet(lattice, anchor.c_str(), Gbk("北京").c_str(), "np", nullptr));
    std::vector<char> buffer(64);
    for (const char* params : {"Dist=5", "Dist=7", "Dist=5", "Dist=7 A=1"}) {
        int counter = -1;
        EXPECT_EQ(ProcessRule(&lattice, "NP", params, buffer.data(), 64, counter), 1) << params;
    }
    std::vector<std::string> log;
    lattice.CollectLog(log);
    const std::string match = "Match(NP):北京(北京)+大学(大学)\nParam:";
    const std::vector<std::string> expected{match + " Dist=5\n", match + " Dist=7\n", match + " A=1 Dist=7\n"};
    ASSERT_EQ(log.size(), expected.size());
    for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(qztest::Utf8(log[i]), expected[i]) << i;
}

// Candidate merging over the graphs of one search from the anchor at the
// network's 北京 node: one complete match, 北京 then 大学.
TEST_F(ProcessRuleTest, CandidateMergingEncodesOrRunsEachMatch) {
    MatchEntry entry;
    entry.id = {1, 2};
    entry.unit = &Anchor();
    entry.From = 0;
    entry.To = 1;
    ResetInit(lattice);
    MatchSearch search(lattice, np, entry, MatchLimits{});
    const CMatchNode first{UNKOWN_ENTER, 1, 2, 2, -1, -1};
    search.MatchRule_Next(first, true, 0, lattice.columnCount - 1);
    search.MatchRule_Prev(first, true, 0, lattice.columnCount - 1);

    std::vector<char> buffer(4096, '\x55');
    int counter = 0;
    EXPECT_TRUE(MergeMatchNetCandidateEx(lattice, np, search.forward, search.backward, buffer.data(), 4096, counter));
    EXPECT_EQ(At(buffer, 0), 1);
    EXPECT_EQ(At(buffer, 4), static_cast<int32_t>(std::strlen(kAction)));
    EXPECT_EQ(std::string(buffer.data() + 8, std::strlen(kAction)), kAction);
    EXPECT_EQ(At(buffer, 8 + std::strlen(kAction) + 4), 2);  // path positions
    const int used = counter;
    EXPECT_GT(used, 8);
    EXPECT_EQ(lattice.pathLength, 2);
    EXPECT_EQ(Global("hits"), 0);
    std::vector<std::string> log;
    lattice.CollectLog(log);
    EXPECT_TRUE(log.empty());  // encoded candidates are not logged

    // A second merge appends its record after the first.
    EXPECT_TRUE(MergeMatchNetCandidateEx(lattice, np, search.forward, search.backward, buffer.data(), 4096, counter));
    EXPECT_EQ(At(buffer, 0), 2);
    EXPECT_EQ(counter, 2 * used - 4);

    // A negative counter runs the action and logs the match instead.
    const std::vector<char> before = buffer;
    counter = -1;
    EXPECT_TRUE(MergeMatchNetCandidateEx(lattice, np, search.forward, search.backward, buffer.data(), 4096, counter));
    EXPECT_EQ(counter, -1);
    EXPECT_EQ(buffer, before);
    EXPECT_EQ(Global("hits"), 1);
    lattice.CollectLog(log);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(qztest::Utf8(log[0]), "Match(NP):北京(北京)+大学(大学)\nParam:\n");

    // No backward completion: nothing is done.
    CMatchNet none;
    counter = 0;
    EXPECT_TRUE(MergeMatchNetCandidateEx(lattice, np, search.forward, none, buffer.data(), 4096, counter));
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(Global("hits"), 1);
}

TEST_F(ProcessRuleTest, CodeNetworkRunsWithoutEntries) {
    CRuleNet main;
    Load(main, CodeNet("MAIN", "steps = (steps or 0) + 1 x = [[$Dist $x\\@]]"));
    base.UpdateRuleNet("MAIN", &main);
    int counter = -1;
    EXPECT_EQ(ProcessRule(&lattice, "main", "Dist=5", nullptr, 0, counter), 1);
    EXPECT_EQ(Global("steps"), 1);
    lua_getglobal(lattice.L, "x");
    EXPECT_STREQ(lua_tostring(lattice.L, -1), "5 $x\n");
    lua_pop(lattice.L, 1);
    // The next run's parameters make a text of their own, which runs.
    EXPECT_EQ(ProcessRule(&lattice, "MAIN", "Dist=7", nullptr, 0, counter), 1);
    EXPECT_EQ(Global("steps"), 2);
    lua_getglobal(lattice.L, "x");
    EXPECT_STREQ(lua_tostring(lattice.L, -1), "7 $x\n");
    lua_pop(lattice.L, 1);

    // Encoded: one record without nodes; a 40-byte buffer gets none.
    std::vector<char> buffer(256);
    counter = 0;
    EXPECT_EQ(ProcessRule(&lattice, "MAIN", nullptr, buffer.data(), 256, counter), 1);
    EXPECT_EQ(At(buffer, 0), 1);
    const int32_t length = At(buffer, 4);
    EXPECT_EQ(std::string(buffer.data() + 8, static_cast<size_t>(length)), "steps = (steps or 0) + 1 x = [[$Dist $x\n]]");
    EXPECT_EQ(At(buffer, 8 + static_cast<size_t>(length)), 4);
    EXPECT_EQ(At(buffer, 12 + static_cast<size_t>(length)), 0);
    std::vector<char> small(40);
    counter = 0;
    ProcessRule(&lattice, "MAIN", nullptr, small.data(), 40, counter);
    EXPECT_EQ(At(small, 0), 0);
}

// Entries attached under a name run instead of the code network of that
// name, for their sentence only: a new sentence keeps no entry, and the name
// denotes the code network (or nothing) again.
TEST_F(ProcessRuleTest, EntriesLastTheirSentence) {
    CRuleNet main;
    Load(main, CodeNet("MAIN", "steps = (steps or 0) + 1"));
    base.UpdateRuleNet("MAIN", &main);
    ASSERT_TRUE(AddToRuleInfo(lattice, "MAIN", Gbk("北京").c_str(), &np, Anchor(), nullptr));
    ASSERT_TRUE(AddToRuleInfo(lattice, "NP", Gbk("北京").c_str(), &np, Anchor(), nullptr));
    int counter = -1;
    EXPECT_EQ(ProcessRule(&lattice, "MAIN", nullptr, nullptr, 0, counter), 1);
    EXPECT_EQ(Global("hits"), 1);
    EXPECT_EQ(Global("steps"), 0);

    ASSERT_TRUE(lattice.LatticeBuild(Gbk("北京大学").c_str()));
    EXPECT_EQ(ProcessRule(&lattice, "MAIN", nullptr, nullptr, 0, counter), 1);
    EXPECT_EQ(Global("steps"), 1);
    EXPECT_EQ(ProcessRule(&lattice, "NP", nullptr, nullptr, 0, counter), 0);
}

TEST_F(ProcessRuleTest, FailingActionNamesItsNetwork) {
    CRuleNet bad;
    Load(bad, CodeNet("BAD", "this is not lua"));
    base.UpdateRuleNet("BAD", &bad);
    int counter = -1;
    EXPECT_EQ(ProcessRule(&lattice, "BAD", nullptr, nullptr, 0, counter), 1);
    ASSERT_NE(lattice.msgBuff, nullptr);
    const std::string messages = lattice.msgBuff;
    EXPECT_EQ(messages.rfind("BAD:", 0), 0u) << messages;
    EXPECT_NE(messages.find("<br/>"), std::string::npos);
    EXPECT_NE(0, access(dir.file("BAD_log.lua").c_str(), F_OK));
    EXPECT_EQ(lua_gettop(lattice.L), 0);
}

TEST_F(ProcessRuleTest, OneRuleRunsFromTheColumnOfTheFirstPathPosition) {
    // The path is kept from the last position to the first: 大学, then 北京.
    CMatchNodeEx first, last;
    first.column = 1;
    first.index = 2;
    last.column = 3;
    last.index = -2;
    lattice.matchPath = {last, first};
    lattice.pathLength = 2;
    EXPECT_FALSE(ProcessOneRule(lattice, np, kAction, 3));
    EXPECT_EQ(Global("hits"), 0);
    EXPECT_TRUE(ProcessOneRule(lattice, np, kAction, 1));
    EXPECT_TRUE(ProcessOneRule(lattice, np, kAction, -1));
    EXPECT_EQ(Global("hits"), 2);
    EXPECT_EQ(lattice.currentRuleNet, &np);
    lattice.pathLength = 0;
    EXPECT_FALSE(ProcessOneRule(lattice, np, kAction, 1));
    EXPECT_EQ(Global("hits"), 2);
}

TEST_F(ProcessRuleTest, NewUnitsAreLoggedWhileTheLogIsOn) {
    JPLog_NewUnit(lattice, "Reduce", anchor.c_str());
    JPLog_NewUnit(lattice, "Reduce", "(9,9)");
    JPLog_NewUnit(lattice, "Reduce", nullptr);
    lattice.logOn = false;
    JPLog_NewUnit(lattice, "Off", anchor.c_str());
    std::vector<std::string> log;
    lattice.CollectLog(log);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(qztest::Utf8(log.empty() ? "" : log[0]), "Reduce:(1,2) Word:北京\n");
}

TEST(UnitTypes, WordsAndTheirCodes) {
    const struct {
        const char* word;
        int code;
    } cases[] = {{"unuse", 0}, {"INIT", 1}, {"Rule", 2}, {"addUnit", 3}, {"chunk", 5}, {"other", 5}, {"", 5}};
    for (const auto& c : cases) EXPECT_EQ(GetUnitType(c.word), c.code) << c.word;
    EXPECT_EQ(GetUnitType(nullptr), 5);
}

TEST(ActionText, OperatorsIncludedByName) {
    qztest::TempDir dir;
    qztest::WriteFile(dir.file("ops.txt"), ".Twice\nx = x * 2\n.Once\ny = 1\n");
    ASSERT_TRUE(g_OperatorTable.ReadInFile(dir.file("ops.txt").c_str(), "sub"));
    ASSERT_NE(GetFunc("Twice"), nullptr);
    EXPECT_STREQ(GetFunc("Twice"), "x = x * 2\n");
    EXPECT_EQ(GetFunc("Thrice"), nullptr);
    const struct {
        const char* text;
        bool included;
        const char* out;
    } cases[] = {
        {"\\!include Twice print(x)", true, "x = x * 2\n\n print(x)"},
        {"a \\!include \t\"Once\" b", true, "y = 1\n\n b"},
        {"\\!include Thrice\\rest", false, "\\rest"},
        {"no marker \\!includeX", false, "no marker \\!includeX"},
        {"\\!include ", false, ""},
    };
    for (const auto& c : cases) {
        std::string out = "stale";
        EXPECT_EQ(IncludeFunc(c.text, out), c.included) << c.text;
        EXPECT_EQ(out, c.out) << c.text;
    }
    g_OperatorTable.OperatorExit();
    EXPECT_EQ(GetFunc("Twice"), nullptr);

    // Rule-base libraries come from the binary libraries read into the map.
    COperatorTable compiled;
    ASSERT_TRUE(compiled.OperatorIdx(dir.file("ops.txt").c_str(), dir.file("ops.sub").c_str(), "sub"));
    ASSERT_TRUE(g_OperatorTable.ReadOneLib(dir.file("ops.sub").c_str()));
    std::string body = "kept";
    EXPECT_TRUE(GetFuncLib("Once", body));
    EXPECT_EQ(body, "y = 1\n");
    EXPECT_FALSE(GetFuncLib("NotALibrary", body));
    EXPECT_EQ(body, "y = 1\n");
}

// The same action text gets the libraries of the network it runs in, also
// after a network with other libraries ran it (and left, its address free
// for the next one).
TEST(ActionText, EachNetworkPutsItsOwnLibrariesInFront) {
    qztest::TempDir dir;
    qztest::WriteFile(dir.file("ops.txt"), ".Twice\nx = x * 2\n.Once\ny = 1\n");
    COperatorTable compiled;
    ASSERT_TRUE(compiled.OperatorIdx(dir.file("ops.txt").c_str(), dir.file("ops.sub").c_str(), "sub"));
    ASSERT_TRUE(g_OperatorTable.ReadOneLib(dir.file("ops.sub").c_str()));
    CLattice lattice;
    for (int round = 0; round < 2; ++round) {
        auto once = std::make_unique<CRuleNet>();
        once->libraries = {"Once"};
        EXPECT_EQ(Executable(lattice, *once, "f()"), "y = 1\n\nf()");
        once.reset();
        auto twice = std::make_unique<CRuleNet>();
        twice->libraries = {"Twice", "Once"};
        EXPECT_EQ(Executable(lattice, *twice, "f()"), "x = x * 2\n\ny = 1\n\nf()");
        EXPECT_EQ(Executable(lattice, *twice, "g()"), "x = x * 2\n\ny = 1\n\ng()");
        CRuleNet none;
        EXPECT_EQ(Executable(lattice, none, "f()"), "f()");
    }
    g_OperatorTable.OperatorExit();
}

TEST(ActionText, EscapesAndParameters) {
    CLattice lattice;
    CRuleNet net;
    net.SetRuleParam(&lattice, "Dist=5 A1=v$A1");
    const std::vector<std::pair<std::string, std::string>> cases{
        {"\\&\\*\\-\\/\\!\\<\\>\\@\\_\\`\\|", "\"{+~#[]\n?$}"},
        {"\\q\\", "\\q\\"},
        {"$Dist+$A1 $unset $ $-", "5+v$A1 $unset $ $-"},
        {"local x = 1", "local x = 1"},
        {"\\@$Dist", "\n5"},
        {"", ""},
    };
    for (const auto& [action, expected] : cases) EXPECT_EQ(Executable(lattice, net, action), expected) << action;
    // The second byte of a two-byte character may be a backslash or a '$'.
    for (const std::string gbk : {"\xb0\\@", "\xb0$Dist"}) EXPECT_EQ(Executable(lattice, net, gbk), gbk);
}

}  // namespace
}  // namespace zel
