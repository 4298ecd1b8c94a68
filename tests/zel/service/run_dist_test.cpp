// A run's parameters hold for that run alone: a Dist given to one run, by the
// host or by a rule action, leaves every later run of the network with the
// network's own Dist (the default 30, or the one its list gives it).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "include/zellib.h"
#include "zel/service/np_rules_fixture.h"

namespace zel {
namespace {

// From 新茶 the adjective 新 lies three columns away: with a Dist of 2 the
// match goes no further than 新, with 30 it reaches 将 before it.
const char* const kRules =
    "FuncLib matching\n"
    "    function Span() return GetText(GetUnitKV(GetUnit(0), 'From'), GetUnitKV(GetUnit(-1), 'To')) end\n"
    "FSA DAN\nPOS=d POS=a Entry: [POS=n]\n{\n  AddGridKV(\"Found\", Span())\n}\n"
    "FSA NEAR(Dist=2)\nPOS=d POS=a Entry: [POS=n]\n{\n  AddGridKV(\"Found\", Span())\n}\n"
    "@WIDENEAR\n{\n  RunFSA(\"NEAR\", \"Dist=30\")\n}\n"
    "@PLAINNEAR\n{\n  RunFSA(\"NEAR\")\n}\n";

const char* const kSentence = R"({"Units":["将","新","火","试","新茶"],"POS":["d","a","n","v","n"]})";
const char* const kOne = R"(["将新火"])";
const char* const kBoth = R"(["将新火","将新火试新茶"])";

class RunDist : public CompiledRulesFixture {
protected:
    void SetUp() override { Start(kRules, "dist.txt"); }

    // What one run finds in a new analysis of the sentence: Lua mode reads
    // the spans from the grid, encode mode counts the records.
    std::string Run(const char* network, const std::string& params, bool encode) {
        if (ZEL_SetText(handle, kSentence) != 1) return "not set";
        if (encode) {
            std::vector<char> out(1 << 16);
            const int written = ZEL_RunFSA(handle, network, params.c_str(), out.data(), static_cast<int>(out.size()));
            return std::to_string(written >= 4 ? Int32At(out.data()) : 0) + " records";
        }
        ZEL_RunFSA(handle, network, ("Lang=Lua " + params).c_str(), nullptr, 0);
        char grid[256] = "";
        ZEL_GetGridKVs(handle, "Found", grid, sizeof grid);
        return grid;
    }
};

TEST_F(RunDist, ARunsDistLeavesLaterRunsAsTheyWere) {
    struct Case {
        const char* network;
        const char* other;         // the Dist one run gets
        const char* own;           // what the network finds with its own Dist
        const char* withOther;     // and with the other
    };
    const Case cases[] = {{"DAN", "Dist=2", kBoth, kOne}, {"NEAR", "Dist=30", kOne, kBoth}};
    for (const Case& c : cases) {
        for (bool encode : {false, true}) {
            auto shown = [encode](const char* spans) {
                return encode ? std::string(spans == kBoth ? "2" : "1") + " records" : std::string(spans);
            };
            const std::string where = std::string(c.network) + (encode ? " encoded" : " as Lua");
            EXPECT_EQ(Run(c.network, "", encode), shown(c.own)) << where;
            EXPECT_EQ(Run(c.network, c.other, encode), shown(c.withOther)) << where;
            EXPECT_EQ(Run(c.network, "", encode), shown(c.own)) << where << ", after the run with " << c.other;
        }
    }
}

// The same when a rule action gives the Dist to its RunFSA.
TEST_F(RunDist, ARunsDistFromAnActionLeavesLaterRunsAsTheyWere) {
    for (const char* network : {"PLAINNEAR", "WIDENEAR", "PLAINNEAR", "NEAR"})
        EXPECT_EQ(Run(network, "", false), std::string(network) == "WIDENEAR" ? kBoth : kOne) << network;
}

}  // namespace
}  // namespace zel
