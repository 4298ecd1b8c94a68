// Match positions read back by rule actions and by the host: pattern
// variables name the units they were bound to, numbers count from the
// leftmost matched unit (0) and from the rightmost (-1), and Lua GetUnit,
// ZEL_GetUnitByInt and ZEL_GetUnitByStr agree, whatever item the network
// was entered at and whether units lie between the matched ones.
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

// W(r) is the word at a reference, "-" when there is none; Show lists the
// variables' words, then positions 0, 1, 2, then -1, -2, -3.
const char* const kRules =
    "FuncLib show\n"
    "    function W(r) local w = GetWord(GetUnit(r)) return w ~= '' and w or '-' end\n"
    "    function Show(vars) return table.concat(vars, '/') .. '|' .. W(0) .. '/' .. W(1) .. '/' .. W(2) .. '|' "
    ".. W(-1) .. '/' .. W(-2) .. '/' .. W(-3) end\n"
    "FSA ONE\n#entry Entry0=[POS=n]\nEntry0:$x\n{\n  AddGridKV(\"P\", Show({W(\"$x\")}))\n}\n"
    "FSA FIRST2\n#entry Entry0=[POS=a]\nEntry0:$x POS=n:$y\n{\n"
    "  AddGridKV(\"P\", Show({W(\"$x\"), W(\"$y\")}))\n}\n"
    "FSA LAST2\n#entry Entry0=[POS=n]\nPOS=a:$x Entry0:$y\n{\n"
    "  AddGridKV(\"P\", Show({W(\"$x\"), W(\"$y\")}))\n}\n"
    "FSA FIRST3\n#entry Entry0=[POS=v]\nEntry0:$x POS=a:$y POS=n:$z\n{\n"
    "  AddGridKV(\"P\", Show({W(\"$x\"), W(\"$y\"), W(\"$z\")}))\n}\n"
    "FSA MIDDLE3\n#entry Entry0=[POS=a]\nPOS=v:$x Entry0:$y POS=n:$z\n{\n"
    "  AddGridKV(\"P\", Show({W(\"$x\"), W(\"$y\"), W(\"$z\")}))\n}\n"
    "FSA LAST3\n#entry Entry0=[POS=n]\n删除:$x 旧:$y Entry0:$z\n{\n"
    "  AddGridKV(\"P\", Show({W(\"$x\"), W(\"$y\"), W(\"$z\")}))\n}\n"
    "FSA GUIDE\n#entry 苹果=[POS=n]\n红:$adj 苹果:$noun\n{\n  AddGridKV(\"P\", Show({W(\"$adj\"), W(\"$noun\")}))\n}\n"
    "FSA VOB\nEntry: [POS=v] POS=n\n{\n  AddRelation(GetUnit(0), GetUnit(-1), \"VOB\")\n"
    "  AddGridKV(\"R\", #GetRelations() .. \"/\" .. tostring(IsRelation(GetUnit(0), GetUnit(-1), \"VOB\")))\n}\n";

const char* const kTight = R"({"Units":["删除","旧","文件"],"POS":["v","a","n"]})";
const char* const kGapped = R"({"Units":["删除","了","旧","的","文件"],"POS":["v","u","a","u","n"]})";
const char* const kApple = R"({"Units":["红","苹果"],"POS":["a","n"]})";

class MatchPositions : public zel::CompiledRulesFixture {
protected:
    void SetUp() override {
        Start(kRules, "positions.txt");
    }
    std::string Word(const std::string& id) {
        char out[256] = "";
        ZEL_GetWord(handle, id.c_str(), out, sizeof out);
        return *out ? out : "-";
    }
    // What the host reads from the encoded record's path, in Show's layout.
    std::string HostView(const char* network, int variables) {
        char out[8192] = "";
        const int written = ZEL_RunFSA(handle, network, nullptr, out, static_cast<int>(sizeof out));
        if (written <= 4 || Int32At(out) != 1) return "no record";
        const int32_t actionLength = Int32At(out + 4);
        EXPECT_EQ(ZEL_SetFSAPath(handle, out + 8 + actionLength + 4), 1);
        auto byInt = [&](int n) {
            char id[64] = "";
            ZEL_GetUnitByInt(handle, n, id, sizeof id);
            return Word(id);
        };
        std::string view;
        for (int v = 0; v < variables; ++v) {
            // Variables are numbered 2, 4, 6 in the order they are bound.
            char id[64] = "";
            ZEL_GetUnitByStr(handle, ("$" + std::to_string(2 * v + 2)).c_str(), id, sizeof id);
            view += (v ? "/" : "") + Word(id);
        }
        view += "|" + byInt(0) + "/" + byInt(1) + "/" + byInt(2) + "|" + byInt(-1) + "/" + byInt(-2) + "/" + byInt(-3);
        // A position as a unit reference reads the same unit.
        EXPECT_EQ(Word("0"), byInt(0)) << network;
        EXPECT_EQ(Word("-1"), byInt(-1)) << network;
        return view;
    }
};

TEST_F(MatchPositions, VariablesAndNumbersNameTheMatchedUnits) {
    struct Case {
        const char* network;
        const char* sentence;
        int variables;
        const char* expected;
    };
    const Case cases[] = {
        {"ONE", kTight, 1, "文件|文件/-/-|文件/-/-"},
        {"FIRST2", kTight, 2, "旧/文件|旧/文件/-|文件/旧/-"},
        {"LAST2", kTight, 2, "旧/文件|旧/文件/-|文件/旧/-"},
        {"FIRST3", kTight, 3, "删除/旧/文件|删除/旧/文件|文件/旧/删除"},
        {"MIDDLE3", kTight, 3, "删除/旧/文件|删除/旧/文件|文件/旧/删除"},
        {"LAST3", kTight, 3, "删除/旧/文件|删除/旧/文件|文件/旧/删除"},
        {"FIRST2", kGapped, 2, "旧/文件|旧/文件/-|文件/旧/-"},
        {"LAST2", kGapped, 2, "旧/文件|旧/文件/-|文件/旧/-"},
        {"FIRST3", kGapped, 3, "删除/旧/文件|删除/旧/文件|文件/旧/删除"},
        {"MIDDLE3", kGapped, 3, "删除/旧/文件|删除/旧/文件|文件/旧/删除"},
        {"LAST3", kGapped, 3, "删除/旧/文件|删除/旧/文件|文件/旧/删除"},
        {"GUIDE", kApple, 2, "红/苹果|红/苹果/-|苹果/红/-"},
    };
    for (const Case& c : cases) {
        const std::string where = std::string(c.network) + " over " + c.sentence;
        EXPECT_EQ(ActionsAdded(c.network, c.sentence), "[\"" + std::string(c.expected) + "\"]") << where;
        ASSERT_EQ(ZEL_SetText(handle, c.sentence), 1) << where;
        EXPECT_EQ(HostView(c.network, c.variables), c.expected) << where;
    }
}

// A relation a rule action adds is in the lattice's relation table, where
// the action itself and the host read relations.
TEST_F(MatchPositions, RelationsAddedByActionsAreVisible) {
    ASSERT_EQ(ZEL_SetText(handle, R"({"Units":["删除","文件"],"POS":["v","n"]})"), 1);
    ASSERT_EQ(ZEL_RunFSA(handle, "VOB", "Lang=Lua", nullptr, 0), 1);
    char grid[256] = "";
    ZEL_GetGridKVs(handle, "R", grid, sizeof grid);
    EXPECT_STREQ(grid, "[\"1/true\"]");
    static char relations[ZEL_LIST_ANSWER_BYTES];
    ZEL_GetRelations(handle, nullptr, relations);
    EXPECT_STREQ(relations, "[[\"(1,2)\",\"(3,2)\",\"VOB\"]]");
    EXPECT_EQ(ZEL_IsRelation(handle, "(1,2)", "(3,2)", "VOB", nullptr), 1);
    EXPECT_EQ(Word("(1,2)") + Word("(3,2)"), "删除文件");
}

}  // namespace
}  // namespace zel
