// Word tables in rules: a pattern item Tab=NAME matches a unit whose word is
// in the word table NAME and binds that unit, and Tab=NAME as a unit
// condition ([Tab=NAME] at the entry, |Tab=NAME elsewhere) holds for such
// a unit.
#include <gtest/gtest.h>

#include <string>

#include "include/zellib.h"
#include "support/test_support.h"
#include "zel/service/np_rules_fixture.h"
#include "zel/service/start_state.h"

namespace zel {
namespace {

// W(r) is the word at a reference and its POS, "-" when there is none.
const char* const kRules =
    "FuncLib show\n"
    "    function W(r) local u = GetUnit(r) local w = GetWord(u) "
    "if w == '' then return '-' end return w .. '/' .. (GetUnitKV(u, 'POS') or '') end\n"
    "FSA OBJECT\nEntry: [POS=v] Tab=tech:$t\n{\n  AddGridKV(\"P\", W(0) .. '+' .. W(\"$t\"))\n}\n"
    "FSA BEFORE\nTab=tech:$t Entry: [POS=v]\n{\n  AddGridKV(\"P\", W(\"$t\") .. '+' .. W(-1))\n}\n"
    "FSA LATER\nEntry: [POS=v] |Tab=tech:$t\n{\n  AddGridKV(\"P\", W(0) .. '+' .. W(\"$t\"))\n}\n"
    "FSA TERM\nEntry: [Tab=tech]\n{\n  AddGridKV(\"P\", W(0))\n}\n"
    "FSA NOUN\nEntry: [POS=n&Tab=tech]\n{\n  AddGridKV(\"P\", W(0))\n}\n";

class RuleTables : public CompiledRulesFixture {
protected:
    void SetUp() override {
        g_psTablePath = dir.path();
        qztest::WriteFile(dir.file("tech.txt"), qztest::Gbk(qztest::ReadFile(qztest::DataDir() + "/tables/tech.txt")));
        char names[ZEL_LIST_ANSWER_BYTES] = "";
        ASSERT_GE(ZEL_MakeTable(dir.file("tech.txt").c_str(), names), 0);
        Start(kRules, "tables.txt", "Table:{\"Path\":\"" + dir.path() + "\",\"Data\":[\"techtable\"]}\n");
        ASSERT_EQ(ZEL_IsTable(handle, "tech", "文件", ""), 1);
    }
};

TEST_F(RuleTables, TableItemsMatchUnitsOfTheTable) {
    struct Case {
        const char* network;
        const char* sentence;
        const char* expected;
    };
    const Case cases[] = {
        {"OBJECT", R"({"Units":["删除","文件"],"POS":["v","n"]})", R"(["删除/v+文件/n"])"},
        {"OBJECT", R"({"Units":["删除","旧","目录"],"POS":["v","a","n"]})", R"(["删除/v+目录/n"])"},
        {"OBJECT", R"({"Units":["删除","数据"],"POS":["v","n"]})", "[]"},
        {"BEFORE", R"({"Units":["内核","启动"],"POS":["n","v"]})", R"(["内核/n+启动/v"])"},
        {"LATER", R"({"Units":["删除","旧","目录"],"POS":["v","a","n"]})", R"(["删除/v+目录/n"])"},
        {"LATER", R"({"Units":["删除","数据"],"POS":["v","n"]})", "[]"},
        {"TERM", R"({"Units":["删除","文件","和","目录"],"POS":["v","n","c","n"]})", R"(["文件/n","目录/n"])"},
        {"TERM", R"({"Units":["删除","数据"],"POS":["v","n"]})", "[]"},
        {"NOUN", R"({"Units":["安装","软件包","文件"],"POS":["v","n","v"]})", R"(["软件包/n"])"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActionsAdded(c.network, c.sentence), c.expected) << c.network << " over " << c.sentence;
}

}  // namespace
}  // namespace zel
