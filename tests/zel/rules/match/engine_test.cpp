// Matching attempts over small lattices with networks from the test writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/fsa_writer.h"
#include "support/test_support.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/match/engine.h"
#include "zel/rules/match/engine_search.h"
#include "zel/rules/net/rule_net.h"

namespace zel {
namespace {

using qztest::Gbk;
using qztest::NetSpec;

void Load(CRuleNet& net, const NetSpec& spec) {
    const std::string body = EncodeFsaBody(qztest::BuildFsaBlock(spec));
    ASSERT_TRUE(net.RuleNetInit_Buf(body.data(), body.size()));
}

// A word unit over columns from..to; its identifier text.
std::string AddWord(CLattice& lattice, int from, int to) {
    std::string id;
    EXPECT_TRUE(lattice.AddNewUnit(to, lattice.GetStr(from, to).c_str(), kUnitWord, id, -1, false, ""));
    return id;
}

// Path positions as "(c,i) tag-number atom" in path order, and the actions.
struct Recorder {
    std::vector<std::vector<std::string>> paths;
    std::vector<std::string> actions;
    MatchAction Act() {
        return [this](CLattice& lattice, const std::string& action) {
            std::vector<std::string> path;
            for (int k = 0; k < lattice.pathLength; ++k) {
                const CMatchNodeEx& p = lattice.matchPath[static_cast<size_t>(k)];
                path.push_back(UnitIdText({p.column, p.index}) + " " + std::to_string(p.node) + " " + qztest::Utf8(p.tag));
            }
            paths.push_back(path);
            actions.push_back(action);
        };
    }
};

class Engine : public ::testing::Test {
protected:
    void Build(const char* utf8) { ASSERT_TRUE(lattice.LatticeBuild(Gbk(utf8).c_str())); }
    bool Run(const std::string& entry, int node, const char* params) {
        net.SetRuleParam(&lattice, params);
        int from = 0, to = 0, dist = 0;
        net.GetMatch_From(&lattice, from);
        net.GetMatch_To(&lattice, lattice.columnCount - 1, to);
        net.GetLen_LiHe(&lattice, dist);
        const bool result = FSA_Match_Enter(lattice, entry.c_str(), net, node, from, to, dist, recorder.Act());
        net.ClearParam(&lattice);
        return result;
    }

    CLattice lattice;
    CRuleNet net;
    Recorder recorder;
};

TEST_F(Engine, TwoWordPathRightmostFirst) {
    Build("北京大学。");
    Load(net, qztest::TwoWordNet("NP", "  hits=1"));
    const std::string anchor = AddWord(lattice, 0, 1);
    ASSERT_EQ(anchor, "(1,2)");
    const std::vector<std::string> expected{"(3,-2) 1 大学", "(1,2) 0 北京"};
    for (const char* params : {"Nearby=Yes MaxLen=Yes", "Nearby=Yes", "MaxLen=Yes", ""}) {
        recorder = {};
        EXPECT_TRUE(Run(anchor, 2, params)) << params;
        ASSERT_EQ(recorder.paths.size(), 1u) << params;
        EXPECT_EQ(recorder.paths[0], expected) << params;
        EXPECT_EQ(recorder.actions[0], "hits=1");
    }
    EXPECT_EQ(lattice.pathLength, 2);
    // An entry unit beyond its column's units.
    EXPECT_FALSE(Run("(1,9)", 2, ""));
}

// Two ways back to the start (北京 alone, or after 爱) and three forward
// completions (北京, 北京大, 北京大学).
NetSpec BranchingNet() {
    NetSpec spec;
    spec.name = "B";
    spec.nodes = {{ENTER, ""},           {EXIT, ""},           {WORD, Gbk("爱"), 0}, {WORD, Gbk("北京"), 1},
                  {WORD, Gbk("大"), 2},   {WORD, Gbk("学"), 3}, {Return, "act"}};
    spec.edges = {{0, 2}, {2, 3}, {0, 3}, {3, 6}, {3, 4}, {4, 6}, {4, 5}, {5, 6}, {6, 1}};
    return spec;
}

TEST_F(Engine, CandidateMergingRunsEveryPairLongestOne) {
    Build("我爱北京大学。");
    Load(net, BranchingNet());
    EXPECT_TRUE(Run("(3,-2)", 3, "Nearby=Yes"));
    ASSERT_EQ(recorder.paths.size(), 6u);
    // Backward completions outside, in the order they were reached.
    EXPECT_EQ(recorder.paths[0], std::vector<std::string>{"(3,-2) 1 北京"});
    EXPECT_EQ(recorder.paths[3].back(), "(1,-1) 0 爱");
    EXPECT_EQ(recorder.paths[5].size(), 4u);

    recorder = {};
    EXPECT_TRUE(Run("(3,-2)", 3, "Nearby=Yes MaxLen=Yes"));
    ASSERT_EQ(recorder.paths.size(), 1u);
    EXPECT_EQ(recorder.paths[0],
              (std::vector<std::string>{"(5,-1) 3 学", "(4,-1) 2 大", "(3,-2) 1 北京", "(1,-1) 0 爱"}));
}

TEST_F(Engine, NoActionWithoutBothEnds) {
    Build("北京大学。");
    NetSpec spec = qztest::TwoWordNet("NP", "act");
    spec.edges = {{0, 2}, {2, 3}, {4, 1}};  // 大学 reaches no return node
    Load(net, spec);
    EXPECT_TRUE(Run("(1,-2)", 2, ""));
    EXPECT_FALSE(Run("(1,-2)", 2, "MaxLen=Yes"));
    EXPECT_TRUE(recorder.paths.empty());
}

// A word that ends at the last usable column is taken forwards, as a table
// entry would be; it is the sentence's last word here.
TEST_F(Engine, WordEndingAtToIsTaken) {
    Build("我爱北京");
    NetSpec spec;
    spec.name = "V";
    spec.nodes = {{ENTER, ""}, {EXIT, ""}, {WORD, Gbk("爱"), 0}, {WORD, Gbk("北京"), 1}, {Return, "act"}};
    spec.edges = {{0, 2}, {2, 3}, {3, 4}, {4, 1}};
    Load(net, spec);
    EXPECT_TRUE(Run("(1,-1)", 2, "Nearby=Yes MaxLen=Yes"));
    ASSERT_EQ(recorder.paths.size(), 1u);
    EXPECT_EQ(recorder.paths[0].front(), "(3,-2) 1 北京");
    recorder = {};
    EXPECT_FALSE(Run("(1,-1)", 2, "Nearby=Yes MaxLen=Yes To=2"));
}

// Gap search: forwards within Dist positions and never past punctuation;
// backwards across it.
TEST_F(Engine, GapSearch) {
    struct Case {
        const char* sentence;
        const char* anchor;
        bool reversed;  // 大学 before 北京
        const char* params;
        size_t matches;
    };
    const Case cases[] = {
        {"北京的大学。", "(1,-2)", false, "", 1},
        {"北京的大学。", "(1,-2)", false, "Dist=0", 0},
        {"北京的大学。", "(1,-2)", false, "Nearby=Yes", 0},
        {"北京。大学", "(1,-2)", false, "", 0},
        {"大学。北京", "(4,-2)", true, "", 1},
        {"大学。北京", "(4,-2)", true, "Nearby=Yes", 0},
    };
    for (const Case& c : cases) {
        CLattice fresh;
        ASSERT_TRUE(fresh.LatticeBuild(Gbk(c.sentence).c_str()));
        CRuleNet network;
        NetSpec spec = qztest::TwoWordNet("NP", "act");
        if (c.reversed) spec.edges = {{0, 3}, {3, 2}, {2, 4}, {4, 1}};
        Load(network, spec);
        network.SetRuleParam(&fresh, c.params);
        int dist = 0;
        network.GetLen_LiHe(&fresh, dist);
        Recorder seen;
        FSA_Match_Enter(fresh, c.anchor, network, 2, 0, fresh.columnCount - 1, dist, seen.Act());
        EXPECT_EQ(seen.paths.size(), c.matches) << c.sentence << " " << c.params;
    }
}

// The anchor of the gap searches below: the unit over columns 4..5 at (5,2),
// and the state of the attempt at it.
MatchEntry GapEntry(CLattice& lattice) {
    MatchEntry entry;
    entry.id = {5, 2};
    entry.unit = lattice.GetUnit(entry.id);
    entry.From = 4;
    entry.To = 5;
    return entry;
}
CMatchNode GapState() { return CMatchNode{UNKOWN_ENTER, 5, 2, 2, -1, -1}; }

// The key-value index's answer for a gap condition, around the noun over
// columns 4..5 of ten columns with nouns ending at 1, 3, 5, 7 and 9.
TEST(EngineGap, CandidateUnitsComeFromTheKeyValueIndex) {
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild("ABCDEFGHIJ"));
    std::string id;
    for (int end : {1, 3, 5, 7, 9}) ASSERT_TRUE(lattice.AddNewUnit(end, "\xA3\xD8\xA3\xD8", kUnitWord, id, -1, false, "POS=n"));
    lattice.GetLatticeUnit("(3,2)")->Insert2UnitKV("Word", "x");
    lattice.GetLatticeUnit("(7,2)")->Insert2UnitKV("Word", "x");
    CRuleNet net;
    Load(net, qztest::TwoWordNet("NP", "act"));
    const MatchEntry entry = GapEntry(lattice);
    const CMatchNode s = GapState();
    struct Case {
        const char* condition;
        bool order, forwards;
        int from, to;
        bool answered;
        std::vector<std::string> units;
    };
    const Case cases[] = {
        {"POS=n", false, true, 0, 9, true, {"(1,2)", "(3,2)", "(5,2)", "(7,2)", "(9,2)"}},
        {"POS=n", false, true, 2, 7, true, {"(3,2)", "(5,2)", "(7,2)"}},
        {"POS=n", true, true, 0, 9, true, {"(7,2)", "(9,2)"}},
        {"POS=n", true, true, 0, 8, true, {"(7,2)"}},
        {"POS=n", true, false, 0, 9, true, {"(1,2)", "(3,2)"}},
        {"POS=n&Word=x", false, true, 0, 9, true, {"(3,2)", "(7,2)"}},
        {"POS=n|Word=x", false, true, 0, 9, false, {}},  // the index never answers '|'
        {"POS=v", false, true, 0, 9, false, {}},        // nor an item of no unit
    };
    for (const Case& c : cases) {
        MatchLimits limits;
        limits.Order = c.order;
        MatchSearch search(lattice, net, entry, limits);
        std::vector<UnitId> units;
        EXPECT_EQ(search.GetCandidateArgUnits(s, c.condition, ConditionTest(c.condition), c.forwards, c.from, c.to,
                                              units),
                  c.answered)
            << c.condition;
        std::vector<std::string> texts;
        for (UnitId u : units) texts.push_back(UnitIdText(u));
        EXPECT_EQ(texts, c.units) << c.condition << " order " << c.order << " forwards " << c.forwards;
    }
}

// Alternatives of stored attributes in a gap search come from the index:
// the same units, in the same order, as a test of every unit of the searched
// columns finds once the index is no longer trusted for the lattice.
TEST(EngineGap, AlternativesFromTheIndexAsFromEveryColumn) {
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild("ABCDEFGHIJ"));
    std::string id;
    const std::pair<int, const char*> words[] = {{1, "POS=n"}, {2, "POS=v"}, {3, "POS=a"}, {5, "POS=n POS=v"},
                                                 {7, "POS=*"},  {8, "POS=v"}, {9, "POS=n"}};
    for (const auto& [end, attributes] : words)
        ASSERT_TRUE(lattice.AddNewUnit(end, "\xA3\xD8\xA3\xD8", kUnitWord, id, -1, false, attributes));
    CRuleNet net;
    Load(net, qztest::TwoWordNet("NP", "act"));
    const MatchEntry entry = GapEntry(lattice);
    const CMatchNode s = GapState();
    auto search = [&](const char* condition, bool order, bool forwards, int dist, int from, int to) {
        MatchLimits limits;
        limits.Order = order;
        limits.Dist = dist;
        std::vector<UnitId> units;
        MatchSearch(lattice, net, entry, limits).GetCollUnitsEx(s, condition, ConditionTest(condition), forwards,
                                                                  from, to, units);
        return units;
    };
    struct Case {
        const char* condition;
        bool order, forwards;
        int dist, from, to;
    };
    std::vector<Case> cases;
    for (const char* condition : {"POS=n|POS=v", "POS=qq|POS=a", "POS=v"})
        for (bool order : {false, true})
            for (bool forwards : {true, false})
                for (auto [dist, from, to] : {std::tuple{30, 0, 9}, std::tuple{3, 0, 9}, std::tuple{30, 2, 7}})
                    cases.push_back({condition, order, forwards, dist, from, to});
    std::vector<std::vector<UnitId>> indexed;
    for (const Case& c : cases) indexed.push_back(search(c.condition, c.order, c.forwards, c.dist, c.from, c.to));
    EXPECT_EQ(indexed[0].size(), 6u);  // every column: (1,2) (2,2) (5,2) (7,2) (8,2) (9,2)
    lattice.NoteKeyBesideIndex("*");
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        EXPECT_EQ(indexed[k], search(c.condition, c.order, c.forwards, c.dist, c.from, c.to))
            << c.condition << " order " << c.order << " forwards " << c.forwards << " dist " << c.dist << " "
            << c.from << ".." << c.to;
    }
}

// A candidate in another clause is kept but not extended.
TEST_F(Engine, BoundStopsExtension) {
    Build("北京，大学人");
    NetSpec spec;
    spec.name = "C";
    spec.nodes = {{ENTER, ""},         {EXIT, ""},           {WORD, Gbk("北京"), 0}, {WORD, Gbk("，"), 1},
                  {WORD, Gbk("大学"), 2}, {WORD, Gbk("人"), 3}, {Return, "act"}};
    spec.edges = {{0, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}};
    Load(net, spec);
    EXPECT_TRUE(Run("(1,-2)", 2, "Nearby=Yes Bound=Sent"));
    EXPECT_EQ(recorder.paths.size(), 1u);
    recorder = {};
    EXPECT_TRUE(Run("(1,-2)", 2, "Nearby=Yes Bound=Clause"));
    EXPECT_TRUE(recorder.paths.empty());
}

// A network that loops over its own word stops at 400 states, 400 steps
// deep, without exhausting the stack.
TEST_F(Engine, LoopStopsAt400States) {
    std::string text;
    for (int k = 0; k < 600; ++k) text += "北京";
    ASSERT_TRUE(lattice.LatticeBuild(Gbk(text).c_str()));
    NetSpec spec = qztest::TwoWordNet("L", "act");
    spec.edges = {{0, 2}, {2, 2}, {2, 4}, {4, 1}};
    Load(net, spec);
    MatchEntry entry;
    entry.id = {1, -2};
    entry.unit = lattice.GetUnit(entry.id);
    entry.From = 0;
    entry.To = 1;
    MatchLimits limits;
    limits.Dist = 100000;
    MatchSearch search(lattice, net, entry, limits);
    search.MatchRule_Next({UNKOWN_ENTER, 1, -2, 2, -1, -1}, true, 2, lattice.columnCount - 1);
    EXPECT_EQ(search.forward.stateCount, kMaxMatchStates + 1);
    EXPECT_EQ(search.forward.endCount, kMaxMatchStates + 1);
}

// A scope that leaves the entry unit out anchors at the border column's
// character unit, which remembers the entry unit as its head.
TEST_F(Engine, ScopeAnchorsAtTheBorder) {
    Build("北京大学。");
    Load(net, qztest::TwoWordNet("NP", "act"));
    const std::string beijing = AddWord(lattice, 0, 1);
    const std::string daxue = AddWord(lattice, 2, 3);
    net.SetRuleParam(&lattice, ("Nearby=Yes MaxLen=Yes Scope=" + daxue).c_str());
    const CRSConfig* controls = net.Controls(&lattice);
    ASSERT_EQ(controls->From, 2);
    EXPECT_TRUE(FSA_Match_Enter(lattice, beijing.c_str(), net, 2, controls->From, controls->To, 30, recorder.Act()));
    ASSERT_EQ(recorder.paths.size(), 1u);
    EXPECT_EQ(recorder.paths[0], (std::vector<std::string>{"(3,-2) 1 大学", "(1,1) 0 北京"}));
    EXPECT_EQ(lattice.columns[1].units[1].links.head, (UnitId{1, 2}));
}

// Without gap a step tries only the units that start next to the current
// one, the last added first, and takes at most three for all its conditions.
TEST_F(Engine, ConditionUnitsPerStep) {
    Build("北京大学生");
    NetSpec spec;
    spec.name = "A";
    spec.nodes = {{ENTER, ""}, {EXIT, ""}, {WORD, Gbk("北京"), 0}, {ATTR, "POS=n", 1}, {ATTR, "POS=x|POS=n", 2},
                  {Return, "act"}};
    spec.edges = {{0, 2}, {2, 3}, {2, 4}, {3, 5}, {4, 5}, {5, 1}};
    Load(net, spec);
    std::string id;
    for (int to : {2, 3, 4}) ASSERT_TRUE(lattice.AddNewUnit(to, lattice.GetStr(2, to).c_str(), kUnitWord, id, -1, false, "POS=n"));
    ASSERT_TRUE(lattice.AddNewUnit(3, lattice.GetStr(3, 3).c_str(), kUnitWord, id, -1, false, "POS=n"));  // not next
    EXPECT_TRUE(Run("(1,-2)", 2, "Nearby=Yes"));
    std::vector<std::string> firsts;
    for (const auto& path : recorder.paths) firsts.push_back(path.front());
    EXPECT_EQ(firsts, (std::vector<std::string>{"(4,2) 1 POS=n", "(3,2) 1 POS=n", "(2,2) 1 POS=n"}));
}

// A condition that no unit of the lattice met in one attempt is asked again
// once the lattice changed: a unit given its value, the unit index given it
// for a unit, or the next sentence (as many index keys as the last) with a
// unit that holds it. A key that no item can be changes nothing.
TEST_F(Engine, ConditionMetNowhereIsAskedAgainOnceTheLatticeChanged) {
    NetSpec spec;
    spec.name = "A";
    spec.nodes = {{ENTER, ""}, {EXIT, ""}, {WORD, Gbk("北京"), 0}, {ATTR, "POS=n", 1}, {Return, "act"}};
    spec.edges = {{0, 2}, {2, 3}, {3, 4}, {4, 1}};
    Load(net, spec);
    const auto addWord = [&](const char* attributes) {
        std::string id;
        EXPECT_TRUE(lattice.AddNewUnit(3, lattice.GetStr(2, 3).c_str(), kUnitWord, id, -1, false, attributes));
        return id;
    };
    const auto matches = [&] {
        recorder = Recorder{};
        EXPECT_TRUE(Run("(1,-2)", 2, "Nearby=Yes"));
        return recorder.paths.size();
    };
    const struct {
        const char* text;
        void (*edit)(CLattice& lattice, const std::string& word);
    } edits[] = {
        {"北京大学", [](CLattice& l, const std::string& word) { l.GetLatticeUnit(word.c_str())->Insert2UnitKV("POS", "n"); }},
        {"北京小学", [](CLattice& l, const std::string& word) { l.keyValues->Insert2KV("POS=n", word.c_str()); }},
    };
    for (const auto& e : edits) {
        Build(e.text);
        const std::string word = addWord("POS=v");
        EXPECT_EQ(matches(), 0u) << e.text;
        lattice.keyValues->Insert2KV("Note", "x");
        EXPECT_EQ(matches(), 0u) << e.text;
        e.edit(lattice, word);
        ASSERT_EQ(matches(), 1u) << e.text;
        EXPECT_EQ(recorder.paths[0].front(), word + " 1 POS=n");
    }

    Build("北京大学");
    addWord("POS=v");
    EXPECT_EQ(matches(), 0u);
    Build("北京小学");
    addWord("POS=n");
    EXPECT_EQ(matches(), 1u);
}

// Conditions naming values of one key share what the index tells of the
// key: once a unit holds any value of it ("*"), each of them is asked again
// and holds there, also those asked before the change found none.
TEST_F(Engine, ConditionsOfOneKeyAskedAgainOnceAUnitHoldsAnyValue) {
    NetSpec spec;
    spec.name = "A";
    spec.nodes = {{ENTER, ""},         {EXIT, ""},           {WORD, Gbk("北京"), 0},
                  {ATTR, "POS=n", 1},  {ATTR, "POS=nr", 2},  {ATTR, "POS=ns", 3}, {Return, "act"}};
    spec.edges = {{0, 2}, {2, 3}, {2, 4}, {2, 5}, {3, 6}, {4, 6}, {5, 6}, {6, 1}};
    Load(net, spec);
    Build("北京大学");
    std::string word;
    ASSERT_TRUE(lattice.AddNewUnit(3, lattice.GetStr(2, 3).c_str(), kUnitWord, word, -1, false, "POS=nr"));
    const auto tags = [&] {
        recorder = Recorder{};
        EXPECT_TRUE(Run("(1,-2)", 2, "Nearby=Yes"));
        std::vector<std::string> firsts;
        for (const auto& path : recorder.paths) firsts.push_back(path.front());
        std::sort(firsts.begin(), firsts.end());
        return firsts;
    };
    EXPECT_EQ(tags(), (std::vector<std::string>{word + " 2 POS=nr"}));
    lattice.GetLatticeUnit(word.c_str())->Insert2UnitKV("POS", "*");
    EXPECT_EQ(tags(), (std::vector<std::string>{word + " 1 POS=n", word + " 2 POS=nr", word + " 3 POS=ns"}));
}

// A condition is its atom as the run instantiates it: a part that names a
// parameter of the run takes the parameter's value, with '$' or without.
TEST_F(Engine, ConditionsTakeTheRunsParameters) {
    Build("北京大学生");
    std::string id;
    ASSERT_TRUE(lattice.AddNewUnit(3, lattice.GetStr(2, 3).c_str(), kUnitWord, id, -1, false, "POS=n"));
    ASSERT_EQ(id, "(3,2)");
    ASSERT_TRUE(lattice.AddNewUnit(4, lattice.GetStr(2, 4).c_str(), kUnitWord, id, -1, false, "POS=v"));
    ASSERT_EQ(id, "(4,2)");
    const struct {
        const char* atom;
        const char* params;
        const char* unit;
    } cases[] = {
        {"POS=n", "Nearby=Yes MaxLen=Yes", "(3,2)"},
        {"POS=n", "Nearby=Yes MaxLen=Yes n=v", "(4,2)"},
        {"POS=$Want", "Nearby=Yes MaxLen=Yes Want=v", "(4,2)"},
        {"POS=$Want", "Nearby=Yes MaxLen=Yes Want=n", "(3,2)"},
    };
    for (const auto& c : cases) {
        NetSpec spec;
        spec.name = "A";
        spec.nodes = {{ENTER, ""}, {EXIT, ""}, {WORD, Gbk("北京"), 0}, {ATTR, c.atom, 1}, {Return, "act"}};
        spec.edges = {{0, 2}, {2, 3}, {3, 4}, {4, 1}};
        Load(net, spec);
        recorder = Recorder{};
        EXPECT_TRUE(Run("(1,-2)", 2, c.params)) << c.params;
        ASSERT_EQ(recorder.paths.size(), 1u) << c.params;
        const std::string& last = recorder.paths[0].front();
        EXPECT_EQ(last.substr(0, last.find(' ')), c.unit) << c.atom << " " << c.params;
    }
}

// Whether a run's parameters reach the network's conditions is kept for the
// lattice while the values stay; other values, and the network loaded
// again with other conditions, are asked afresh.
TEST_F(Engine, ConditionsFollowTheParametersFromRunToRun) {
    Build("北京大学生");
    std::string id;
    ASSERT_TRUE(lattice.AddNewUnit(3, lattice.GetStr(2, 3).c_str(), kUnitWord, id, -1, false, "POS=n"));
    ASSERT_TRUE(lattice.AddNewUnit(4, lattice.GetStr(2, 4).c_str(), kUnitWord, id, -1, false, "POS=v"));
    const struct {
        const char* atom;  // loaded again when it changes
        const char* params;
        const char* unit;
    } runs[] = {
        {"POS=n", "Nearby=Yes MaxLen=Yes", "(3,2)"},
        {"POS=n", "Nearby=Yes MaxLen=Yes n=v", "(4,2)"},
        {"POS=n", "Nearby=Yes MaxLen=Yes", "(3,2)"},
        {"POS=n", "Nearby=Yes MaxLen=Yes Want=v", "(3,2)"},
        {"POS=$Want", "Nearby=Yes MaxLen=Yes Want=v", "(4,2)"},
        {"POS=$Want", "Nearby=Yes MaxLen=Yes Want=v", "(4,2)"},
        {"POS=n", "Nearby=Yes MaxLen=Yes Want=v", "(3,2)"},
    };
    std::string loaded;
    for (const auto& run : runs) {
        SCOPED_TRACE(std::string(run.atom) + " " + run.params);
        if (loaded != run.atom) {
            NetSpec spec;
            spec.name = "A";
            spec.nodes = {{ENTER, ""}, {EXIT, ""}, {WORD, Gbk("北京"), 0}, {ATTR, run.atom, 1}, {Return, "act"}};
            spec.edges = {{0, 2}, {2, 3}, {3, 4}, {4, 1}};
            Load(net, spec);
            loaded = run.atom;
        }
        recorder = Recorder{};
        EXPECT_TRUE(Run("(1,-2)", 2, run.params));
        ASSERT_EQ(recorder.paths.size(), 1u);
        const std::string& last = recorder.paths[0].front();
        EXPECT_EQ(last.substr(0, last.find(' ')), run.unit);
    }
}

TEST_F(Engine, TransferCW) {
    Build("北京大学");
    Load(net, qztest::TwoWordNet("NP", "act"));
    const std::string id = AddWord(lattice, 0, 1);
    int index = 0;
    CUnit* entry = lattice.GetUnit(id.c_str(), index);
    ASSERT_NE(entry, nullptr);
    net.SetRuleParam(&lattice, "Tab=Cities Pos=ns");
    EXPECT_EQ(TransferCW(net, lattice, *entry, "XB_UEntry|$Pos=Tab"), Gbk("北京") + "_" + id + "|ns=Cities");
    EXPECT_EQ(TransferCW(net, lattice, *entry, ""), "");
    // XB is the head word at the top of the head chain.
    const std::string top = AddWord(lattice, 2, 3);
    entry->links.head = {3, 2};
    EXPECT_EQ(TransferCW(net, lattice, *entry, "XB"), Gbk("大学"));
    EXPECT_EQ(top, "(3,2)");
}

TEST(EngineText, IsEndComparesWholeCharacters) {
    EXPECT_TRUE(IsEnd(Gbk("北京大学"), Gbk("大学")));
    EXPECT_FALSE(IsEnd(Gbk("大学"), Gbk("北京大学")));
    EXPECT_TRUE(IsEnd(Gbk("北京"), ""));
    EXPECT_TRUE(IsEnd(Gbk("北京大学"), Gbk("大学") + "a"));  // an odd last byte is not compared
}

}  // namespace
}  // namespace zel
