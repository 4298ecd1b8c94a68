/*
 * Tests Lua functions that depend on a running rule network, which lua_setnet puts on the state.
 * GetParam reads the network's parameters, AddRelation tags relations with its ST source, and
 * action errors are reported under the network's name. Without a rule base or tree, GetFSAs,
 * GetRuleSets, Relate and GetSTree give empty answers. Each test that sets the network clears it
 * before it ends.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/test_support.h"
#include "tests/zel/service/lua/action_fixture.h"
#include "zel/lattice/lua_runner.h"
#include "zel/lattice/lua_slots.h"
#include "zel/lattice/tree_line.h"
#include "zel/rules/net/rule_net.h"

namespace zel {
namespace {

// 我们喜欢苹果 with a = 我们 and b = 喜欢, and a network NP that is not
// running yet.
class RunningNet : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        Run("SetText('我们喜欢苹果') a = AddUnit(1, '我们') b = AddUnit(3, '喜欢')");
        net.name = "NP";
    }
    CRuleNet net;
};

TEST_F(RunningNet, ParametersAndSourceTagsOfTheRunningNetwork) {
    // With no network running there are no parameters to read.
    EXPECT_EQ(Eval("GetParam('ST')"), "");
    Run("AddRelation(a, b, 'SBV')");
    // Without an ST parameter the relation key carries the Dyn source.
    EXPECT_EQ(Eval("GetUnitKV(a, 'USubDyn')"), "(3,2)");

    ASSERT_TRUE(net.SetRuleParam(&lattice, "ST=Src Dist=3"));
    lua_setnet(L, &net);
    EXPECT_EQ(Eval("GetParam('Dist')"), "3");
    EXPECT_EQ(Eval("GetParam('Missing')"), "");
    // An extra argument gives an empty answer instead of Dist's value.
    EXPECT_EQ(Eval("GetParam('Dist', 'x')"), "");
    Run("AddRelation(b, a, 'ATT')");
    // ST=Src puts Src into the key in place of Dyn.
    EXPECT_EQ(Eval("GetUnitKV(b, 'USubSrc-ATT')"), "(1,2)");
    lua_setnet(L, nullptr);
}

TEST_F(RunningNet, FailingActionsAreReportedUnderTheNetworksName) {
    qztest::TempDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Running inside a temporary folder lets the test check that no NP_log.lua dump lands in the
    // working folder.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    lua_setnet(L, &net);
    testing::internal::CaptureStdout();
    RunLua_Code(L, "error('in NP')");
    const std::string printed = testing::internal::GetCapturedStdout();
    lua_setnet(L, nullptr);
    ASSERT_EQ(chdir(cwd), 0);
    // The lattice's message buffer starts with the network's name as well as the printed error.
    EXPECT_EQ(std::string(lattice.msgBuff).rfind("NP:", 0), 0u);
    EXPECT_NE(printed.find("Error: network NP: action:1: in NP"), std::string::npos);
    // The working folder gets no dump.
    EXPECT_NE(0, access(dir.file("NP_log.lua").c_str(), F_OK));
}

TEST_F(RunningNet, WithoutRuleBaseTablesOrTreeLineTheDefaults) {
    EXPECT_EQ(Eval("#GetFSAs(a, '我们')"), "0");
    EXPECT_EQ(Eval("#GetRuleSets(a)"), "0");
    Run("Relate('colors')");
    EXPECT_EQ(Eval("#GetUnits('URoot')"), "0");
    EXPECT_EQ(Printed("Relate({})"), "Relate Param Error!\n");
    EXPECT_EQ(Eval("GetSTree()"), "");

    const std::string line = qztest::Gbk("[S [NP [我们/r]] [VP [喜欢/v] [苹果/n]]]");
    CQAVTree tree;
    ASSERT_TRUE(tree.ReadTree(line.c_str(), 1));
    lattice.SetQAVTree(&tree);
    EXPECT_EQ(Eval("GetSTree()"), "[S [NP [我们/r]] [VP [喜欢/v] [苹果/n]]]");
    lattice.SetQAVTree(nullptr);
}

}  // namespace
}  // namespace zel
