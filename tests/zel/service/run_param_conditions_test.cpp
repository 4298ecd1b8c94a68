// A run parameter named like a part of a condition replaces that part for
// the run; a parameter that names no part, even one starting alike, leaves
// the network's conditions as they were written.
#include <gtest/gtest.h>

#include <string>

#include "include/zellib.h"
#include "zel/service/np_rules_fixture.h"

namespace zel {
namespace {

// Entered at a noun, an adjective (or what Want names) just before it.
const char* const kRules =
    "FSA PICK\n#entry Entry0=[POS=n]\nPOS=Want Entry0\n{\n  AddGridKV(\"P\", \"hit\")\n}\n";

const char* const kApple = R"({"Units":["红","苹果"],"POS":["a","n"]})";

class RunParamConditions : public zel::CompiledRulesFixture {
protected:
    void SetUp() override { Start(kRules, "params.txt"); }
    std::string Added(const char* params) {
        EXPECT_EQ(ZEL_SetText(handle, kApple), 1);
        EXPECT_EQ(ZEL_RunFSA(handle, "PICK", params, nullptr, 0), 1) << params;
        char grid[1024] = "";
        ZEL_GetGridKVs(handle, "P", grid, sizeof grid);
        return grid;
    }
};

TEST_F(RunParamConditions, OnlyAParameterNamingAPartReplacesIt) {
    const struct {
        const char* params;
        const char* added;
    } cases[] = {
        {"Lang=Lua Want=a", "[\"hit\"]"}, {"Lang=Lua Want=v", "[]"}, {"Lang=Lua Wan=a", "[]"},
        {"Lang=Lua Wanted=a", "[]"},      {"Lang=Lua POS=a", "[]"},  {"Lang=Lua", "[]"},
    };
    for (const auto& c : cases) EXPECT_EQ(Added(c.params), c.added) << c.params;
}

}  // namespace
}  // namespace zel
