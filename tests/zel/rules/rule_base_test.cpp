// Loading compiled rule bases into the rule base and finding networks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/fsa_writer.h"
#include "support/test_support.h"
#include "zel/lattice/error_msg.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/net/rule_base.h"
#include "zel/rules/net/rule_sets.h"

namespace zel {
namespace {

using qztest::Gbk;
using qztest::NetEntry;
using qztest::TwoWordNet;

// Returns the entry-index values stored for a word, cut to the count n that GetKVs reports, so the
// tests compare only the values it counted.
std::vector<std::string> IndexOf(const CRuleNet& net, const std::string& word) {
    std::vector<std::string> values;
    int n = 0;
    net.entryIndex.GetKVs(word.c_str(), values, n);
    values.resize(static_cast<size_t>(n));
    return values;
}

// Each test here builds the global rule base, so TearDown calls GlobalExit to keep g_pRuleBase
// from leaking into the next test; dir gives every test its own folder for the compiled files.
class RuleBaseLoad : public ::testing::Test {
protected:
    void TearDown() override { GlobalExit(); }
    qztest::TempDir dir;
};

TEST_F(RuleBaseLoad, TwoWordNetwork) {
    NetEntry entry("NP", TwoWordNet("NP", "hits=(hits or 0)+1"));
    entry.defaults = {"Dist=5"};
    entry.libraries = {"Lib"};
    entry.conditions = {"POS=n"};
    qztest::WriteRuleBase(dir.path(), "T", {entry});
    ASSERT_TRUE(GlobalInit_Rule({"T"}, dir.path().c_str(), 10240));
    // The query "np" finds the network written as "NP"; NameStoredWithLowerCaseCannotBeFound shows
    // that a name stored in lower case is not found this way.
    CRuleNet* net = g_pRuleBase->LookupRuleNet("np");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->name, "NP");
    // Five nodes, with the Return atom last at index 4; node 2 is the word 北京, so the index maps
    // 北京 to "2" and node 3 lists node 2 as its predecessor.
    EXPECT_EQ(net->nodeCount, 5);
    EXPECT_EQ(net->endNode, 4);
    EXPECT_EQ(net->AtomOf(4), "hits=(hits or 0)+1");
    EXPECT_EQ(IndexOf(*net, Gbk("北京")), std::vector<std::string>{"2"});
    EXPECT_EQ(net->nodes[2].prev.starts, std::vector<int32_t>{0});
    EXPECT_EQ(net->nodes[3].prev.words, std::vector<int32_t>{2});
    EXPECT_TRUE(net->nodes[4].prev.words.empty());
    EXPECT_EQ(net->defaults, std::vector<std::string>{"Dist=5"});
    EXPECT_EQ(net->libraries, std::vector<std::string>{"Lib"});
    EXPECT_EQ(net->conditions, std::vector<std::string>{"POS=n"});
    EXPECT_TRUE(net->CheckBIT(Gbk("大学").c_str()));
    EXPECT_EQ(net->GetMaxLen_R(Gbk("北京大学").c_str()), 2);
    EXPECT_EQ(g_pRuleBase->LookupRuleNet("VP"), nullptr);
    ASSERT_EQ(g_pRuleBase->nets.size(), 1u);

    // A second start-up while the base exists loads nothing.
    EXPECT_TRUE(GlobalInit_Rule({"Other"}, dir.path().c_str(), 10240));
    // The count is still one, so the "Other" base from the second call was never read.
    EXPECT_EQ(g_pRuleBase->nets.size(), 1u);
}

// Without the data file, start-up prints a warning naming both files and still returns true, but
// no network is loaded.
TEST_F(RuleBaseLoad, MissingDataFileWarnsAndSucceeds) {
    qztest::WriteRuleBase(dir.path(), "T", {{"NP", TwoWordNet("NP", "a")}});
    std::remove(dir.file("Tfsa.dat").c_str());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(GlobalInit_Rule({"T"}, dir.path().c_str(), 10240));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning:Error open " + dir.file("Tfsa.dat") + " or " + dir.file("Tfsa.idx") + "\n");
    EXPECT_EQ(g_pRuleBase->LookupRuleNet("NP"), nullptr);
}

TEST_F(RuleBaseLoad, CountsBelowOneLoadNothing) {
    for (int32_t count : {0, -3}) {
        // The index file holds only the network count, written as four raw bytes in host order;
        // RuleBaseInit must accept a count of zero or below and load nothing.
        qztest::WriteFile(dir.file("Tfsa.idx"), std::string(reinterpret_cast<const char*>(&count), 4));
        qztest::WriteFile(dir.file("Tfsa.dat"), "");
        CRuleBase base(10240);
        std::vector<CRuleNet*> loaded;
        EXPECT_TRUE(base.RuleBaseInit(dir.file("Tfsa.idx").c_str(), dir.file("Tfsa.dat").c_str(), 10240, loaded));
        EXPECT_TRUE(loaded.empty());
    }
}

// An entry with no block is skipped. Two entries named NP are both kept in nets, so there are two
// networks, but lookup answers with the one read later.
TEST_F(RuleBaseLoad, EntryWithoutBlockIsSkippedAndLaterNameWins) {
    NetEntry skipped("AP", TwoWordNet("AP", "a"));
    skipped.hasBlock = false;
    qztest::WriteRuleBase(dir.path(), "T", {skipped, {"NP", TwoWordNet("first", "a")}, {"NP", TwoWordNet("second", "b")}});
    ASSERT_TRUE(GlobalInit_Rule({"T"}, dir.path().c_str(), 10240));
    EXPECT_EQ(g_pRuleBase->LookupRuleNet("AP"), nullptr);
    ASSERT_NE(g_pRuleBase->LookupRuleNet("NP"), nullptr);
    EXPECT_EQ(g_pRuleBase->LookupRuleNet("NP")->name, "second");
    EXPECT_EQ(g_pRuleBase->nets.size(), 2u);
}

// A damaged block ends the load of its pair with a message; networks read
// before it stay, and the damaged one is not kept.
TEST_F(RuleBaseLoad, DamagedBlockFailsCleanly) {
    qztest::WriteRuleBase(dir.path(), "T", {{"NP", TwoWordNet("NP", "a")}, {"VP", TwoWordNet("VP", "b")}});
    std::string dat = qztest::ReadFile(dir.file("Tfsa.dat"));
    // Three cuts of the data file: one byte short, forty bytes short, and just past the middle.
    // Each must fail with the message, and nets must hold exactly the networks handed back in
    // loaded.
    for (size_t keep : {dat.size() - 1, dat.size() - 40, dat.size() / 2 + 3}) {
        qztest::WriteFile(dir.file("Tfsa.dat"), dat.substr(0, keep));
        CRuleBase base(10240);
        std::vector<CRuleNet*> loaded;
        // The log is emptied first so that strstr sees only what this call wrote.
        MessageLog()[0] = '\0';
        EXPECT_FALSE(base.RuleBaseInit(dir.file("Tfsa.idx").c_str(), dir.file("Tfsa.dat").c_str(), 10240, loaded));
        EXPECT_NE(std::strstr(MessageLog(), "Error Read Net"), nullptr);
        EXPECT_EQ(base.nets.size(), loaded.size());
        EXPECT_EQ(base.LookupRuleNet("VP"), nullptr);
    }
    std::string idx = qztest::ReadFile(dir.file("Tfsa.idx"));
    qztest::WriteFile(dir.file("Tfsa.dat"), dat);
    // With the data file whole but the index two bytes short, the load fails after the first
    // network, which stays in loaded.
    qztest::WriteFile(dir.file("Tfsa.idx"), idx.substr(0, idx.size() - 2));
    CRuleBase base(10240);
    std::vector<CRuleNet*> loaded;
    EXPECT_FALSE(base.RuleBaseInit(dir.file("Tfsa.idx").c_str(), dir.file("Tfsa.dat").c_str(), 10240, loaded));
    EXPECT_EQ(loaded.size(), 1u);
}

// With the backward part left out of the block, no predecessor lists, entry index, named sets or
// first-character table are built, so all of these come from that part.
TEST(RuleNet, ForwardOnlyBodyHasNoPredecessorsOrIndex) {
    qztest::NetSpec spec = TwoWordNet("NP", "a");
    spec.backward = false;
    std::string body = EncodeFsaBody(qztest::BuildFsaBlock(spec));
    CRuleNet net;
    ASSERT_TRUE(net.RuleNetInit_Buf(body.data(), body.size()));
    EXPECT_EQ(net.nodeCount, 5);
    for (const RULE_NODE& node : net.nodes) EXPECT_TRUE(node.prev.starts.empty() && node.prev.words.empty());
    EXPECT_TRUE(IndexOf(net, Gbk("北京")).empty());
    EXPECT_TRUE(net.namedSets.empty());
    EXPECT_TRUE(net.firstCharTable.empty());
}

TEST(RuleNet, LookupsInSortedNodeLists) {
    qztest::NetSpec spec;
    spec.name = "L";
    const std::string beijing = Gbk("北京"), daxue = Gbk("大学"), nanjing = Gbk("南京"), shanghai = Gbk("上海");
    spec.nodes = {{ENTER, ""},         {EXIT, ""},          {WORD, beijing},   {WORD, daxue},
                  {WORD, nanjing},     {WORD, shanghai},    {Return, "act"},   {WORD, "z"}};
    // Node 0 leads to the four words and the Return node 6; 北京, 大学 and 南京 lead to node 7, while 上海
    // has no way out.
    spec.edges = {{0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {2, 7}, {3, 7}, {4, 7}, {6, 1}, {7, 1}};
    const std::string body = EncodeFsaBody(qztest::BuildFsaBlock(spec));
    CRuleNet net;
    ASSERT_TRUE(net.RuleNetInit_Buf(body.data(), body.size()));

    // Successors of node 0 in byte order: 北京 大学 南京 上海.
    const struct {
        const char* utf8;
        uint32_t place;
    } words[] = {{"北京", 0}, {"大学", 1}, {"南京", 2}, {"上海", 3}, {"首都", CRuleNet::kNotFound}, {"z", CRuleNet::kNotFound}};
    for (const auto& w : words) EXPECT_EQ(net.LookupWord(0, Gbk(w.utf8).c_str()), w.place) << w.utf8;
    // A node number past the end gives kNotFound rather than failing.
    EXPECT_EQ(net.LookupWord(99, beijing.c_str()), CRuleNet::kNotFound);
    float weight = -1.0f;
    // LookupWordEx answers with the node number, 3 for 大学, where LookupWord gives its place, 1,
    // and it sets the weight to 0.
    EXPECT_EQ(net.LookupWordEx(0, daxue.c_str(), weight), 3u);
    EXPECT_EQ(weight, 0.0f);
    // Predecessors of node 7 in reversed-character order: 北京 南京 大学.
    EXPECT_EQ(net.LookupWord_Prev(7, daxue.c_str()), 2u);
    EXPECT_EQ(net.LookupWord_Prev(7, nanjing.c_str()), 1u);
    EXPECT_EQ(net.LookupWord_Prev(7, shanghai.c_str()), CRuleNet::kNotFound);
    // LookupRet matches the text of a Return node; a word's text does not count.
    EXPECT_TRUE(net.LookupRet("act"));
    EXPECT_FALSE(net.LookupRet(beijing.c_str()));

    uint32_t out = 0;
    // With a last argument of 0 a hit sets out to the node number, 5 for 上海. The prefix 上 alone is
    // no entry, and out is still set, here to 3.
    EXPECT_TRUE(net.bsearch(net.nodes[0].next.words, shanghai.c_str(), out, 0));
    EXPECT_EQ(out, 5u);
    EXPECT_FALSE(net.bsearch(net.nodes[0].next.words, Gbk("上").c_str(), out, 1));
    EXPECT_EQ(out, 3u);

    const struct {
        const char* utf8;
        bool found;
        int offset;
        const char* atom;
        uint32_t position;
    } ends[] = {{"首都南京", true, 4, "南京", 1}, {"北京", true, 0, "北京", 0}, {"京", false, -1, "", 0},
                {"北京北京", false, -1, "", 1}};
    for (const auto& e : ends) {
        int offset = -1;
        std::string atom;
        uint32_t position = 99;
        EXPECT_EQ(net.bsearchFORLH(net.nodes[7].prev.words, Gbk(e.utf8).c_str(), offset, atom, position), e.found)
            << e.utf8;
        EXPECT_EQ(offset, e.offset) << e.utf8;
        EXPECT_EQ(qztest::Utf8(atom), e.atom) << e.utf8;
        EXPECT_EQ(position, e.position) << e.utf8;
    }
}

TEST(RuleBaseNames, WholeNameAndStem) {
    const struct {
        const char* text;
        const char* stem;
    } cases[] = {{"np.fsa", "np"}, {"a.b.c", "a"}, {"plain", "plain"}, {".hidden", ""}, {"", ""}};
    for (const auto& c : cases) {
        std::string whole = "x", stem = "y";
        CRuleBase::GetInfo(c.text, whole, stem);
        EXPECT_EQ(whole, c.text);
        EXPECT_EQ(stem, c.stem) << c.text;
    }
}

TEST(RuleNet, BlockNames) {
    // The name is taken from after the tmp folder up to the next dot. A path without that folder
    // comes back unchanged.
    EXPECT_EQ(BlockNetName("x/tmp/NP.old"), "NP");
    EXPECT_EQ(BlockNetName("a/tmp/b.old/c.old"), "b");
    EXPECT_EQ(BlockNetName("NP.old"), "NP.old");
}

// A second set for 北京, pointing at node 3, adds to the index after the first one, so both nodes
// are listed; namedSets keeps only the later list.
TEST(RuleNet, SameSetTwiceIndexesBothAndNamesTheLater) {
    FsaBlock block = qztest::BuildFsaBlock(TwoWordNet("NP", "a"));
    block.sets.push_back({Gbk("北京"), {3}});
    std::string body = EncodeFsaBody(block);
    CRuleNet net;
    ASSERT_TRUE(net.RuleNetInit_Buf(body.data(), body.size()));
    EXPECT_EQ(IndexOf(net, Gbk("北京")), (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(net.namedSets[Gbk("北京")], std::vector<int32_t>{3});
}

TEST(RuleNet, SingleBlockFile) {
    qztest::TempDir dir;
    ASSERT_TRUE(WriteFsaSingleBlock(dir.file("one.net"), qztest::BuildFsaBlock(TwoWordNet("MAIN", "x"))));
    CRuleBase base(64);
    // UpdateRuleNet reads a file holding a single block; later lookups under "Main" and "MAIN"
    // both find it. A missing file returns false and logs "Error read ".
    EXPECT_TRUE(base.UpdateRuleNet("main", dir.file("one.net").c_str()));
    ASSERT_NE(base.LookupRuleNet("Main"), nullptr);
    EXPECT_EQ(base.LookupRuleNet("MAIN")->nodeCount, 5);
    MessageLog()[0] = '\0';
    EXPECT_FALSE(base.UpdateRuleNet("none", dir.file("missing.net").c_str()));
    EXPECT_NE(std::strstr(MessageLog(), "Error read "), nullptr);
}

TEST(RuleNet, NameStoredWithLowerCaseCannotBeFound) {
    CRuleBase base(64);
    CRuleNet net;
    base.UpdateRuleNet("np", &net);
    EXPECT_EQ(base.LookupRuleNet("np"), nullptr);
    base.UpdateRuleNet("NP", &net);
    EXPECT_EQ(base.LookupRuleNet("np"), &net);
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

// GetRuleSets appends the names of networks a unit may enter and keeps what is already in the
// list. NP allows only Type=Word, and EN's word text becomes "Entry=" plus 北京, so a single
// character enters only EN, and 人 enters neither network.
TEST(RuleSets, NetworksAUnitMayEnter) {
    qztest::TempDir dir;
    NetEntry np("NP", TwoWordNet("NP", "a"));
    np.conditions = {"Type=Word"};
    qztest::NetSpec entrySpec = TwoWordNet("EN", "b");
    entrySpec.nodes[3].text = "Entry=" + Gbk("北京");
    qztest::WriteRuleBase(dir.path(), "T", {np, {"EN", entrySpec}});
    std::vector<std::string> names{"kept"};
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild(Gbk("北京大学").c_str()));
    std::string id;
    ASSERT_TRUE(lattice.AddNewUnit(1, Gbk("北京").c_str(), kUnitWord, id, -1, false, ""));
    int index = 0;
    CUnit* word = lattice.GetUnit(id.c_str(), index);
    GetRuleSets(word, Gbk("北京").c_str(), names);
    EXPECT_EQ(names, std::vector<std::string>{"kept"});  // no rule base yet
    ASSERT_TRUE(GlobalInit_Rule({"T"}, dir.path().c_str(), 64));
    GetRuleSets(word, Gbk("北京").c_str(), names);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "NP", "EN"}));
    names.clear();
    UnitId character{1, 1};
    GetRuleSets(lattice.GetUnit(character), Gbk("北京").c_str(), names);
    EXPECT_EQ(names, std::vector<std::string>{"EN"});
    names.clear();
    GetRuleSets(word, Gbk("人").c_str(), names);
    EXPECT_TRUE(names.empty());
    // There is no fixture here, so the global base is released by hand.
    GlobalExit();
}

TEST(RuleSets, SplitEntryInfo) {
    CRuleNet net;
    const std::string body = EncodeFsaBody(qztest::BuildFsaBlock(TwoWordNet("NP", "a")));
    ASSERT_TRUE(net.RuleNetInit_Buf(body.data(), body.size()));
    std::string name = "x", value = "y";
    // Text without "=" returns false and leaves both outputs as they were.
    EXPECT_FALSE(SplitEntryInfo(&net, "no equals", name, value));
    EXPECT_EQ(name + value, "xy");
    // The name and the value are split and the brackets around the value removed, but the call
    // still returns false. Only a key that is one of the network's words, such as 北京, returns
    // true.
    EXPECT_FALSE(SplitEntryInfo(&net, "Entry1=[a b]", name, value));
    EXPECT_EQ(name, "Entry1");
    EXPECT_EQ(value, "a b");
    EXPECT_TRUE(SplitEntryInfo(&net, (Gbk("北京") + "=x").c_str(), name, value));
    EXPECT_EQ(value, "x");
    SplitEntryInfo(&net, "E=[]", name, value);
    EXPECT_EQ(value, "");
}

}  // namespace
}  // namespace zel
