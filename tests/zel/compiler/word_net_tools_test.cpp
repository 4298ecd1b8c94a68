// Tools around the word network: word lists from the grammar, word look-up,
// the word-list writer, sharing sub-rule uses and freeing element networks.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <algorithm>

#include "compiler_fixture.h"
#include "zel/compiler/word_net.h"

using zel::CNode;

namespace {

// Sub-rule S holds phrases p, q and r. Rule R holds phrase c, an Opt with d and a Seq holding e,
// and the Word w. The tests below expect the phrase names p, q, r, c, d, e from the grammar and
// all seven texts, w included, in node order.
const char kGrammar[] =
    "<WCL Name=\"g\"><GrammarLib>"
    "<SubRule Name=\"S\"><Phrase Name=\"p\"/><Phrase Name=\"q\"/><Phrase Name=\"r\"/></SubRule>"
    "</GrammarLib><Grammar><Rule Name=\"R\">"
    "<Phrase Name=\"c\"/><Opt><Phrase Name=\"d\"/><Seq><Phrase Name=\"e\"/></Seq></Opt><Word Name=\"w\"/>"
    "</Rule></Grammar></WCL>";

}  // namespace

class WordNetTools : public InWorkFolder {
protected:
    // SetUp writes g.xml and points builder_ at it and at the output "g.net_". Each test runs the
    // build itself when it needs one.
    void SetUp() override {
        InWorkFolder::SetUp();
        qztest::WriteFile("g.xml", kGrammar);
        builder_.XML2WordNetInit("g.xml", "g.net_");
    }
    zel::CXML2WordNet builder_{"English"};
};

TEST_F(WordNetTools, PhraseNamesOfTheWholeGrammar) {
    std::set<std::string> names = {"stale"};
    // The set's old content, "stale", is replaced, and the Word w is not listed.
    EXPECT_TRUE(builder_.GenWordListFromGrammar(names));
    EXPECT_EQ((std::set<std::string>{"p", "q", "r", "c", "d", "e"}), names);
    // The document is loaded once; the build after it reads the same one.
    ASSERT_TRUE(builder_.XML2WordNet());
    // After the build, the list comes out the same from the same document.
    EXPECT_TRUE(builder_.GenWordListFromGrammar(names));
    EXPECT_EQ(6u, names.size());
    EXPECT_TRUE(builder_.GenSyllableFromWordlist());

    zel::CXML2WordNet missing;
    missing.XML2WordNetInit("none.xml", "none.net_");
    // A missing grammar file still reports success, with an empty set.
    EXPECT_TRUE(missing.GenWordListFromGrammar(names));
    EXPECT_TRUE(names.empty());
}

TEST_F(WordNetTools, EncodeIdBisectsTheSortedWordList) {
    zel::CXML2WordNet empty;
    int index = 7;
    // A lookup on an empty builder fails and sets the index to -1.
    EXPECT_FALSE(empty.GetEncodeID("p", index));
    EXPECT_EQ(-1, index);

    ASSERT_TRUE(builder_.XML2WordNet());
    // The words come in the order of their nodes: p q r c d e w.
    ASSERT_EQ((std::vector<std::string>{"p", "q", "r", "c", "d", "e", "w"}), builder_.words());
    // b, d, f, h are already in sorted order. The found cases return their positions 0 to 3, and
    // every miss, the empty text included, overwrites the index with -1.
    qztest::WriteFile("s.xml",
                      "<WCL><Grammar><Rule><Phrase Name=\"b\"/><Phrase Name=\"d\"/><Phrase Name=\"f\"/>"
                      "<Phrase Name=\"h\"/></Rule></Grammar></WCL>");
    zel::CXML2WordNet sorted;
    sorted.XML2WordNetInit("s.xml", "s.net_");
    ASSERT_TRUE(sorted.XML2WordNet());
    const struct {
        const char* text;
        bool found;
        int index;
    } cases[] = {{"b", true, 0}, {"d", true, 1}, {"f", true, 2}, {"h", true, 3},
                 {"a", false, -1}, {"c", false, -1}, {"z", false, -1}, {"", false, -1}};
    for (const auto& c : cases) {
        index = 99;
        EXPECT_EQ(c.found, sorted.GetEncodeID(c.text, index)) << c.text;
        EXPECT_EQ(c.index, index) << c.text;
    }
}

TEST_F(WordNetTools, LinearEncodeIdFindsWordsOfAnUnsortedList) {
    zel::CXML2WordNet empty;
    int index = 7;
    EXPECT_FALSE(empty.GetEncodeID_LinearSearch("p", index));
    EXPECT_EQ(-1, index);

    ASSERT_TRUE(builder_.XML2WordNet());
    ASSERT_EQ((std::vector<std::string>{"p", "q", "r", "c", "d", "e", "w"}), builder_.words());
    const struct {
        const char* text;
        int index;  // -1: absent
    } cases[] = {{"p", 0}, {"c", 3}, {"w", 6}, {"a", -1}, {"", -1}};
    for (const auto& c : cases) {
        index = 99;
        // The linear search scans the node-ordered list, so it finds "c" at 3 where the bisection
        // does not.
        EXPECT_EQ(c.index >= 0, builder_.GetEncodeID_LinearSearch(c.text, index)) << c.text;
        EXPECT_EQ(c.index, index) << c.text;
    }
    // The bisection search misses "c" in this unsorted list.
    EXPECT_FALSE(builder_.GetEncodeID("c", index));
}

TEST_F(WordNetTools, SaveWordNetWritesTheFileAndWordListHasNoPath) {
    ASSERT_TRUE(builder_.XML2WordNet());
    const std::string first = qztest::ReadFile("g.net_");
    // Removing the file first shows that SaveWordNet writes it anew, byte for byte the same.
    std::remove("g.net_");
    EXPECT_TRUE(builder_.SaveWordNet());
    EXPECT_EQ(first, qztest::ReadFile("g.net_"));

    EXPECT_FALSE(builder_.SaveWordList());
    // The message carries an empty file name, since no word-list path was set.
    EXPECT_EQ("GoToError open the file .\n", zel::CompilerMessageLog());
}

TEST_F(WordNetTools, ElementNamesAndSuccessorsWithoutWeights) {
    tinyxml2::XMLDocument document;
    document.Parse("<R Name=\"NP\"/><S/>");
    std::string name = "kept";
    // An element without a Name leaves the name untouched and still returns true.
    EXPECT_TRUE(zel::CXML2WordNet::GetRuleElementName(document.FirstChildElement("S"), name));
    EXPECT_EQ("kept", name);
    EXPECT_TRUE(zel::CXML2WordNet::GetRuleElementName(document.FirstChildElement("R"), name));
    EXPECT_EQ("NP", name);

    CNode a, b, c;
    a.AddNode(&b, 1.0f);
    // SetNextNodes appends after the existing b, with weight 0 for each node. A node already
    // present, b, is added again.
    a.SetNextNodes({&b, &c});
    EXPECT_EQ((std::vector<CNode*>{&b, &b, &c}), a.next);
    EXPECT_EQ((std::vector<float>{1.0f, 0.0f, 0.0f}), a.weights);
}

TEST_F(WordNetTools, SharingSubRuleUseCopiesOnlyItsEnds) {
    ASSERT_TRUE(builder_.XML2WordNet());
    zel::CWordNet* templ = builder_.SubRuleNet("S");
    ASSERT_NE(nullptr, templ);
    ASSERT_EQ(1u, templ->heads.size());
    CNode* p = templ->heads[0];
    CNode* q = p->next.at(0);
    CNode* r = templ->tails.at(0);
    ASSERT_EQ("q", q->text);
    // The node count is taken here to show that the use adds exactly two nodes.
    const size_t before = builder_.nodes().size();

    zel::CWordNet* use = builder_.GenRuleRefWordNetEx(templ);
    // Only the head p and the tail r are copied; q is shared with the sub-rule's own network.
    ASSERT_EQ(before + 2, builder_.nodes().size());
    ASSERT_EQ(1u, use->heads.size());
    ASSERT_EQ(1u, use->tails.size());
    CNode* head = use->heads[0];
    CNode* tail = use->tails[0];
    EXPECT_NE(p, head);
    EXPECT_NE(r, tail);
    EXPECT_EQ("p", head->text);
    EXPECT_EQ("r", tail->text);
    // The copied head leads into the shared middle, which leads to both ends.
    EXPECT_EQ((std::vector<CNode*>{q}), head->next);
    // q now leads to the template's r and to the copied tail, with a weight kept for each.
    EXPECT_EQ((std::vector<CNode*>{r, tail}), q->next);
    EXPECT_EQ(q->next.size(), q->weights.size());
}

TEST_F(WordNetTools, SharingUseOfASkippableSubRuleKeepsTheEnd) {
    qztest::WriteFile("o.xml",
                      "<WCL><GrammarLib><SubRule Name=\"O\"><Opt><Phrase Name=\"x\"/></Opt></SubRule></GrammarLib>"
                      "<Grammar><Rule><Phrase Name=\"y\"/></Rule></Grammar></WCL>");
    zel::CXML2WordNet builder;
    builder.XML2WordNetInit("o.xml", "o.net_");
    ASSERT_TRUE(builder.XML2WordNet());
    zel::CWordNet* use = builder.GenRuleRefWordNetEx(builder.SubRuleNet("O"));
    // Because O can be skipped, the use has a second head, an EXIT node, besides the copy of x.
    // Its only tail is that copy.
    ASSERT_EQ(2u, use->heads.size());
    EXPECT_EQ("x", use->heads[0]->text);
    EXPECT_EQ(CNode::EXIT, use->heads[1]->type);
    EXPECT_EQ((std::vector<CNode*>{use->heads[0]}), use->tails);
}

TEST_F(WordNetTools, FreeingElementNetworksForgetsTheirSubRules) {
    ASSERT_TRUE(builder_.XML2WordNet());
    ASSERT_NE(nullptr, builder_.SubRuleNet("S"));
    // Freeing the GrammarLib element drops the networks built from it, so S is no longer found.
    builder_.FreeXMLNode(builder_.document()->FirstChildElement()->FirstChildElement("GrammarLib"));
    EXPECT_EQ(nullptr, builder_.SubRuleNet("S"));
    builder_.FreeXMLNode(builder_.document()->FirstChildElement());
    // Freeing the root again and freeing nullptr must both return without effect.
    builder_.FreeXMLNode(nullptr);
    // The nodes stay: the file can still be written.
    EXPECT_TRUE(builder_.SaveWordNet());
}

TEST(DebugInfo, PrintsALine) {
    testing::internal::CaptureStdout();
    // DebugInfo prints its text and one line end to standard output.
    zel::DebugInfo("step 3");
    EXPECT_EQ("step 3\n", testing::internal::GetCapturedStdout());
}

TEST_F(WordNetTools, NetworkStartsWithItsEndsAndPausesAreSrNodes) {
    qztest::WriteFile("sp.xml", "<WCL><Grammar><Rule><Word Name=\"a\"/><SP/><Word/></Rule></Grammar></WCL>");
    zel::CXML2WordNet net;
    net.XML2WordNetInit("sp.xml", "sp.net_");
    // A Word element without a name or text builds nothing.
    EXPECT_FALSE(net.CreateWordNet());

    qztest::WriteFile("sp.xml", "<WCL><Grammar><Rule><Word Name=\"a\"/><SP/></Rule></Grammar></WCL>");
    zel::CXML2WordNet pause;
    pause.XML2WordNetInit("sp.xml", "sp.net_");
    ASSERT_TRUE(pause.CreateWordNet());
    const auto& nodes = pause.nodes();
    ASSERT_EQ(nodes.size(), 4u);
    // The first two nodes are the ENTER and EXIT ends, made before any element's nodes. The SP
    // element becomes an SR node whose text is "SR".
    EXPECT_EQ(nodes[0]->type, CNode::ENTER);
    EXPECT_EQ(nodes[1]->type, CNode::EXIT);
    EXPECT_EQ(nodes[2]->type, CNode::WORD);
    EXPECT_EQ(nodes[2]->text, "a");
    EXPECT_EQ(nodes[3]->type, CNode::SR);
    EXPECT_EQ(nodes[3]->text, "SR");
}
