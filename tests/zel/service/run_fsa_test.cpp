// One rule run through the exported functions: a rule-base list compiled by
// the rule compiler, loaded by a start from a configuration file, and run
// over a JSON sentence with its actions as Lua or encoded for the host.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "include/zellib.h"
#include "support/test_support.h"
#include "zel/service/np_rules_fixture.h"
#include "zel/service/server_start.h"
#include "zel/service/start_state.h"

namespace zel {
namespace {

const char* const kRules =
    "FSA NP\n"
    "POS=a Entry: [POS=n]\n"
    "{\n"
    "  local w = GetWord(GetUnit(0)) .. \"+\" .. GetWord(GetUnit(1))\n"
    "  AddGridKV(\"NP\", w)\n"
    "}\n"
    "FSA NAMES\n"
    "Entry: [POS=nr]\n{\n  AddGridKV(\"E\", \"nr:\" .. GetWord(GetUnit(0)))\n}\n"
    "Entry: [POS=ns]\n{\n  AddGridKV(\"E\", \"ns:\" .. GetWord(GetUnit(0)))\n}\n"
    "Entry: [POS=nt]\n{\n  AddGridKV(\"E\", \"nt:\" .. GetWord(GetUnit(0)))\n}\n";

const char* const kSentence = R"({"Units":["红","苹果"],"POS":["a","n"]})";

class RunFsa : public zel::CompiledRulesFixture {
protected:
    void SetUp() override {
        Start(kRules, "np.txt");
        ASSERT_EQ(1, ZEL_SetText(handle, kSentence));
    }
    std::string Grid(const char* key) {
        char out[1024] = "";
        ZEL_GetGridKVs(handle, key, out, static_cast<int>(sizeof out));
        return out;
    }

};

TEST_F(RunFsa, LuaModeRunsTheActionOnce) {
    EXPECT_EQ(1, ZEL_RunFSA(handle, "np", "Lang=Lua", nullptr, 0));
    EXPECT_EQ(Grid("NP"), "[\"红+苹果\"]");
    // The entry it attached is noted under "FSA".
    EXPECT_NE(Grid("FSA").find("NP"), std::string::npos);
}

TEST_F(RunFsa, EncodeModeHandsTheActionBack) {
    char out[4096] = "";
    const int written = ZEL_RunFSA(handle, "NP", nullptr, out, static_cast<int>(sizeof out));
    ASSERT_GT(written, 4);
    EXPECT_EQ(1, Int32At(out));
    EXPECT_NE(std::string(out + 4, static_cast<size_t>(written - 4)).find("AddGridKV"), std::string::npos);
    // Nothing ran: the action came back instead.
    EXPECT_EQ(Grid("NP"), "[]");
}

TEST_F(RunFsa, ASmallBufferGetsNoRecord) {
    char out[8];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(0, ZEL_RunFSA(handle, "np", nullptr, out, static_cast<int>(sizeof out)));
    EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, 'x'));
}

// Each unit a run attaches its network to is noted under "FSA" as an
// attribute value is kept: a word holding a blank, tab, ';', bracket or
// quote parts its note there, as such a value parts.
TEST_F(RunFsa, AttachedUnitsAreNotedUnderFsa) {
    const std::string first = "\"FSA:(NP)Unit:(苹果)EntryNode:(Entry0)\"";
    const struct {
        const char* word;
        std::string notes;
    } cases[] = {
        {"果汁", "\"FSA:(NP)Unit:(果汁)EntryNode:(Entry0)\""},
        {"a;b", "\"FSA:(NP)Unit:(a\",\"b)EntryNode:(Entry0)\""},
        {"x y", "\"FSA:(NP)Unit:(x\",\"y)EntryNode:(Entry0)\""},
        {"a\tb", "\"FSA:(NP)Unit:(a\",\"b)EntryNode:(Entry0)\""},
        {"[x]", "\"FSA:(NP)Unit:(\",\"x\",\")EntryNode:(Entry0)\""},
        {"苹[", "\"FSA:(NP)Unit:(苹\",\")EntryNode:(Entry0)\""},
        {"\"q\"", "\"FSA:(NP)Unit:(q)EntryNode:(Entry0)\""},
    };
    for (const auto& [word, notes] : cases) {
        ASSERT_EQ(1, ZEL_SetText(handle, kSentence));
        char id[64] = "";
        ASSERT_GT(ZEL_AddUnit(handle, 2, word, id, static_cast<int>(sizeof id)), 0) << word;
        ASSERT_EQ(1, ZEL_AddUnitKV(handle, id, "POS", "n"));
        EXPECT_EQ(1, ZEL_RunFSA(handle, "np", "Lang=Lua", nullptr, 0));
        EXPECT_EQ(Grid("FSA"), "[" + first + "," + notes + "]") << word;
    }
}

// Entries naming values of one key each enter the units the index files
// under their value, and those holding any value of the key ("*") where the
// index files none under it.
TEST_F(RunFsa, EntriesOfOneKeyEnterTheUnitsHoldingTheirValues) {
    const struct {
        const char* sentence;
        int anyValueColumn;  // where a word "学校" holding POS=* ends; -1: none
        const char* entered;
    } cases[] = {
        {R"({"Units":["张三","去","北京"],"POS":["nr","v","ns"]})", -1, R"(["nr:张三","ns:北京"])"},
        {R"({"Units":["他","去","学校"],"POS":["r","v","n"]})", -1, "[]"},
        {R"({"Units":["张三","去","学校"],"POS":["nr","v","n"]})", 4, R"(["nr:张三","ns:学校","nt:学校"])"},
        {R"({"Units":["他","去","学校"],"POS":["r","v","n"]})", 3, R"(["nr:学校","ns:学校","nt:学校"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        ASSERT_EQ(1, ZEL_SetText(handle, c.sentence));
        if (c.anyValueColumn >= 0) {
            char id[64] = "";
            ASSERT_GT(ZEL_AddUnit(handle, c.anyValueColumn, "学校", id, static_cast<int>(sizeof id)), 0);
            ASSERT_EQ(1, ZEL_AddUnitKV(handle, id, "POS", "*"));
        }
        EXPECT_EQ(1, ZEL_RunFSA(handle, "names", "Lang=Lua", nullptr, 0));
        EXPECT_EQ(Grid("E"), c.entered);
    }
}

// After a run the host reads the parameters it ran with.
TEST_F(RunFsa, ParametersOfTheLastRunStay) {
    char value[64] = "";
    EXPECT_EQ(ZEL_GetParam(handle, "Dist", value, sizeof value), 0);
    for (const char* mode : {"Lang=Lua Dist=7", "Dist=7"}) {
        char out[4096] = "";
        ZEL_RunFSA(handle, "np", mode, out, static_cast<int>(sizeof out));
        EXPECT_EQ(ZEL_GetParam(handle, "Dist", value, sizeof value), 1) << mode;
        EXPECT_STREQ(value, "7");
        EXPECT_EQ(ZEL_GetParam(handle, "ST", value, sizeof value), 2) << mode;
        EXPECT_STREQ(value, "np");
    }
    ZEL_RunFSA(handle, "np", "Lang=Lua", nullptr, 0);
    EXPECT_EQ(ZEL_GetParam(handle, "Dist", value, sizeof value), 0);
}

TEST_F(RunFsa, UnknownNamesAndNoStart) {
    EXPECT_EQ(-1, ZEL_RunFSA(handle, "vp", "Lang=Lua", nullptr, 0));
    EXPECT_EQ(0, ZEL_RunFSA(nullptr, "np", "Lang=Lua", nullptr, 0));
    ExitServer();
    EXPECT_EQ(0, ZEL_RunFSA(handle, "np", "Lang=Lua", nullptr, 0));
}

}  // namespace
}  // namespace zel
