// Per-lattice parameters and matching controls of a network.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <tuple>

#include "support/test_support.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/net/rule_net.h"

namespace zel {
namespace {

TEST(RuleParams, RunTextSetsControls) {
    CRuleNet net;
    CLattice lattice, other;
    ASSERT_TRUE(net.SetRuleParam(&lattice, "Dist=5 Bound=DGraph Candidate=maybe"));
    int dist = 0;
    net.GetLen_LiHe(&lattice, dist);
    EXPECT_EQ(dist, 5);
    EXPECT_EQ(net.GetBoundType(&lattice), kBoundGroup);
    EXPECT_TRUE(net.IsArgCandidate(&lattice));
    std::string value;
    EXPECT_TRUE(net.GetParam(&lattice, "Candidate", value));
    EXPECT_EQ(value, "maybe");

    // Clearing restores every control, Dist included.
    net.ClearParam(&lattice);
    net.GetLen_LiHe(&lattice, dist);
    EXPECT_EQ(dist, 30);
    EXPECT_EQ(net.GetBoundType(&lattice), kBoundSent);
    EXPECT_FALSE(net.GetParam(&lattice, "Dist", value));
    EXPECT_EQ(value, "");

    net.GetLen_LiHe(&other, dist);
    EXPECT_EQ(dist, 30);
    ASSERT_TRUE(net.SetRuleParam(&other, ""));
    net.GetLen_LiHe(&other, dist);
    EXPECT_EQ(dist, 30);
    EXPECT_FALSE(net.SetRuleParam(&other, nullptr));
}

TEST(RuleParams, ReadersWithoutControlsGiveDefaults) {
    CRuleNet net;
    CLattice lattice;
    int from = -5, to = -5;
    net.GetMatch_From(&lattice, from);
    net.GetMatch_To(&lattice, 7, to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 7);
    EXPECT_FALSE(net.IsMatchLihe(&lattice));
    EXPECT_FALSE(net.IsArgMatch(&lattice));
    EXPECT_FALSE(net.IsArgCandidate(&lattice));
    EXPECT_FALSE(net.IsMatchOrder(&lattice));
    // Fresh controls: gap, candidate and order on.
    net.SetRuleParam(&lattice, "From=2 To=9");
    net.GetMatch_From(&lattice, from);
    net.GetMatch_To(&lattice, 7, to);
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 7);
    EXPECT_TRUE(net.IsMatchLihe(&lattice));
    EXPECT_TRUE(net.IsArgCandidate(&lattice));
    EXPECT_TRUE(net.IsMatchOrder(&lattice));
}

// Each row: parameter text and last column, then the limits of a run read
// at once, which the single readers give too.
TEST(RuleParams, RunLimitsReadTogether) {
    struct Case {
        const char* text;
        int last, from, to, dist;
        bool candidate;
    };
    const Case cases[] = {
        {nullptr, 7, 0, 7, 30, false},
        {"From=2 To=5 Dist=9", 7, 2, 5, 9, true},
        {"From=-3 To=9 MaxLen=Yes", 7, 0, 7, 30, false},
        {"To=0 Candidate=Yes", 4, 0, 0, 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(no controls)");
        CRuleNet net;
        CLattice lattice;
        if (c.text) {
            ASSERT_TRUE(net.SetRuleParam(&lattice, c.text));
        }
        const CRuleNet::RunLimits limits = net.GetRunLimits(&lattice, c.last);
        EXPECT_EQ(limits.from, c.from);
        EXPECT_EQ(limits.to, c.to);
        EXPECT_EQ(limits.dist, c.dist);
        EXPECT_EQ(limits.candidate, c.candidate);
        int from = -1, to = -1, dist = -1;
        net.GetMatch_From(&lattice, from);
        net.GetMatch_To(&lattice, c.last, to);
        net.GetLen_LiHe(&lattice, dist);
        EXPECT_EQ(from, c.from);
        EXPECT_EQ(to, c.to);
        EXPECT_EQ(dist, c.dist);
        EXPECT_EQ(net.IsArgCandidate(&lattice), c.candidate);
    }
}

// Each row: parameter text, then the field it sets, read back.
TEST(RuleParams, KeysAndYesNoWords) {
    struct Case {
        const char* text;
        bool gap, candidate, order;
    };
    const Case cases[] = {
        {"Nearby=Yes", false, true, true},   {"Fast=no", false, true, true},
        {"LiHe=TRUE", true, true, true},     {"MaxLen=Yes", true, false, true},
        {"maxlen=True candidate=yes", true, true, true},
        {"Order=Not", true, true, false},    {"Nearby=perhaps Order=x", true, true, true},
    };
    for (const Case& c : cases) {
        CRuleNet net;
        CLattice lattice;
        net.SetRuleParam(&lattice, c.text);
        const CRSConfig* controls = net.Controls(&lattice);
        ASSERT_NE(controls, nullptr);
        EXPECT_EQ(controls->gap, c.gap) << c.text;
        EXPECT_EQ(controls->candidate, c.candidate) << c.text;
        EXPECT_EQ(controls->Order, c.order) << c.text;
    }
}

TEST(RuleParams, DefaultsComeFirstAndRunTextWins) {
    CRuleNet net;
    net.defaults = {"Order=No Bound=Clause"};
    CLattice lattice;
    net.SetRuleParam(&lattice, "Order=Yes");
    std::string value;
    EXPECT_TRUE(net.GetParam(&lattice, "Order", value));
    EXPECT_EQ(value, "Yes");
    EXPECT_TRUE(net.IsMatchOrder(&lattice));
    EXPECT_EQ(net.GetBoundType(&lattice), kBoundClause);
    // Texts applied before are taken as they read now.
    net.defaults = {"Bound=Chunk"};
    net.ClearParam(&lattice);
    net.SetRuleParam(&lattice, "Order=Yes");
    EXPECT_EQ(net.GetBoundType(&lattice), kBoundChunk);
    EXPECT_TRUE(net.GetParam(&lattice, "Bound", value));
    EXPECT_EQ(value, "Chunk");
}

// A cleared lattice keeps its parameters' nodes for the next values, which
// may name other keys; without a clear the defaults and the text go over
// what is held.
TEST(RuleParams, ClearedParametersAreReplacedAndHeldOnesOverlaid) {
    using Params = std::map<std::string, std::string>;
    CRuleNet net;
    net.defaults = {"B=2 D=4"};
    CLattice lattice;
    const struct {
        bool clear;
        const char* text;
        Params params;
    } steps[] = {
        {false, "A=1 C=3", {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}}},
        {true, "E=5 B=9", {{"B", "9"}, {"D", "4"}, {"E", "5"}}},
        {false, "C=7", {{"B", "2"}, {"C", "7"}, {"D", "4"}, {"E", "5"}}},
        {true, "", {{"B", "2"}, {"D", "4"}}},
        {true, "", {{"B", "2"}, {"D", "4"}}},
        {true, "A=0 Z=26 C=3 A=1", {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}, {"Z", "26"}}},
        {true, "A=0 Z=26 C=3 A=1", {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}, {"Z", "26"}}},
        {true, "A=2", {{"A", "2"}, {"B", "2"}, {"D", "4"}}},
    };
    std::string value;
    for (const auto& step : steps) {
        if (step.clear) {
            net.ClearParam(&lattice);
            EXPECT_TRUE(net.ParamsOf(&lattice).empty()) << step.text;
            EXPECT_FALSE(net.GetParam(&lattice, "B", value)) << step.text;
        }
        ASSERT_TRUE(net.SetRuleParam(&lattice, step.text));
        EXPECT_EQ(net.GetParams(&lattice), step.params) << step.text;
    }
}

// A text cleared and set again, as a run does for each of its entries and
// the host before and after it, gives the controls and parameters it gives
// a lattice the network never saw: also after the network's defaults
// changed, and for a Scope whose unit came to span other columns.
TEST(RuleParams, TextSetAgainAfterAClearReadsAfresh) {
    using Params = std::map<std::string, std::string>;
    CRuleNet net;
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild(qztest::Gbk("我爱北京").c_str()));
    const struct {
        const char* defaults;
        const char* text;
        bool addWordFirst;  // a word (3,2) over columns 2..3, which Scope names
    } steps[] = {
        {"Dist=5 Nearby=Yes", "ST=NP", false},
        {"Dist=5 Nearby=Yes", " ST=NP", false},
        {"Dist=5 Nearby=Yes", "ST=NP", false},
        {"Dist=5 Nearby=Yes", " ST=NP", false},
        {"Dist=7 Bound=Clause", "ST=NP", false},
        {"Dist=7 Bound=Clause", "ST=NP Order=No", false},
        {"Dist=7 Bound=Clause", "ST=NP", false},
        {"", "Scope=(3,2)", false},
        {"", "Scope=(3,2)", true},
        {"", "Scope=(3,2)", false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.defaults) + " / " + step.text);
        if (step.addWordFirst) {
            std::string id;
            ASSERT_TRUE(lattice.AddNewUnit(3, qztest::Gbk("北京").c_str(), kUnitWord, id, -1, false, ""));
            ASSERT_EQ(id, "(3,2)");
        }
        net.defaults = {step.defaults};
        net.ClearParam(&lattice);
        ASSERT_TRUE(net.SetRuleParam(&lattice, step.text));
        CRuleNet fresh;
        fresh.defaults = net.defaults;
        ASSERT_TRUE(fresh.SetRuleParam(&lattice, step.text));
        const CRSConfig& got = *net.Controls(&lattice);
        const CRSConfig& want = *fresh.Controls(&lattice);
        EXPECT_EQ(std::tie(got.From, got.To, got.gap, got.Dist, got.scope, got.candidate, got.Bound, got.Order),
                  std::tie(want.From, want.To, want.gap, want.Dist, want.scope, want.candidate, want.Bound, want.Order));
        EXPECT_EQ(net.GetParams(&lattice), Params(fresh.GetParams(&lattice)));
    }
}

TEST(RuleParams, ScopeTakesTheUnitsSpan) {
    CRuleNet net;
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild(qztest::Gbk("我爱北京").c_str()));
    net.SetRuleParam(&lattice, "Scope=(2,1)");
    const CRSConfig* controls = net.Controls(&lattice);
    EXPECT_TRUE(controls->scope);
    EXPECT_EQ(controls->From, 2);
    EXPECT_EQ(controls->To, 2);
    net.SetRuleParam(&lattice, "From=1 To=3 Scope=(9,1)");
    EXPECT_EQ(controls->From, 1);
    EXPECT_EQ(controls->To, 3);
    // The same text on another lattice takes that lattice's unit.
    CLattice other;
    ASSERT_TRUE(other.LatticeBuild(qztest::Gbk("我们爱北京").c_str()));
    std::string id;
    ASSERT_TRUE(other.AddNewUnit(2, qztest::Gbk("我们爱").c_str(), kUnitWord, id, -1, false, ""));
    ASSERT_EQ(id, "(2,2)");
    net.SetRuleParam(&lattice, "Scope=(2,2)");
    net.SetRuleParam(&other, "Scope=(2,2)");
    EXPECT_EQ(net.Controls(&other)->From, 0);
    EXPECT_EQ(net.Controls(&other)->To, 2);
}

// The serial of a lattice's parameters names their values: texts that leave
// the same values share it, other values get another, and cleared
// parameters or parameters laid over others have none.
TEST(RuleParams, SerialNamesTheValues) {
    CLattice lattice;
    CRuleNet net;
    net.SetRuleParam(&lattice, "Dist=5 ST=NP");
    const uint64_t first = net.ParamsSerial(&lattice);
    EXPECT_NE(first, 0u);
    net.ClearParam(&lattice);
    EXPECT_EQ(net.ParamsSerial(&lattice), 0u);
    net.SetRuleParam(&lattice, " ST=NP  Dist=5");
    EXPECT_EQ(net.ParamsSerial(&lattice), first);
    net.ClearParam(&lattice);
    net.SetRuleParam(&lattice, "Dist=6 ST=NP");
    const uint64_t second = net.ParamsSerial(&lattice);
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    net.SetRuleParam(&lattice, "Order=Yes");
    EXPECT_EQ(net.ParamsSerial(&lattice), 0u);
    std::string value;
    EXPECT_TRUE(net.GetParam(&lattice, "Dist", value));
    EXPECT_EQ(value, "6");
}

// A lattice's state leaves the network with the lattice, so a new lattice
// at the same address starts from the defaults.
TEST(RuleParams, DestroyedLatticeIsForgotten) {
    CRuleNet net;
    auto lattice = std::make_unique<CLattice>();
    // The address alone, kept where the compiler does not follow it: nothing
    // is read through it once the lattice is gone.
    const volatile uintptr_t address = reinterpret_cast<uintptr_t>(lattice.get());
    const auto at = [&address] { return reinterpret_cast<CLattice*>(address); };
    net.SetRuleParam(lattice.get(), "Dist=5");
    ASSERT_NE(net.Controls(at()), nullptr);
    lattice.reset();
    EXPECT_EQ(net.Controls(at()), nullptr);
    std::string value;
    EXPECT_FALSE(net.GetParam(at(), "Dist", value));
}

// A network's states go with it, so a new network made where it was knows
// nothing of the lattice, however recently the old one was asked.
TEST(RuleParams, DestroyedNetworkIsForgotten) {
    CLattice lattice;
    alignas(CRuleNet) unsigned char room[sizeof(CRuleNet)];
    auto* first = new (room) CRuleNet;
    first->SetRuleParam(&lattice, "Dist=5");
    ASSERT_NE(first->Controls(&lattice), nullptr);
    first->~CRuleNet();
    auto* second = new (room) CRuleNet;
    EXPECT_EQ(second->Controls(&lattice), nullptr);
    std::string value;
    EXPECT_FALSE(second->GetParam(&lattice, "Dist", value));
    second->~CRuleNet();
}

}  // namespace
}  // namespace zel
