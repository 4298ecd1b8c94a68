// NETWORK file pairs: the header, reading a pair back, refusing damaged
// files whole, and the readable listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "compiler_fixture.h"
#include "zel/compiler/word_net.h"
#include "zel/rules/format/byte_reader.h"

using zel::NetWordlist;

namespace {

// One rule with phrase a, the silence word and an optional phrase b; the built network has the
// five nodes enter, exit, a, _SILENCE and b, and three words.
const char kGrammar[] =
    "<WCL Name=\"demo\"><Grammar><Rule Name=\"R\">"
    "<Phrase Name=\"a\"/><Word Name=\"_SILENCE\"/><Opt><Phrase Name=\"b\"/></Opt>"
    "</Rule></Grammar></WCL>";

// WriteHeader goes through a real FILE and is read back as bytes. Selector 1 gives the node file's
// header and 0 the word file's; both are 516 bytes.
std::string Header(zel::CXML2WordNet& builder, int selector) {
    FILE* file = fopen("header.bin", "wb");
    EXPECT_TRUE(builder.WriteHeader(file, selector));
    fclose(file);
    return qztest::ReadFile("header.bin");
}

int32_t HeaderCount(const std::string& header) {
    int32_t count = 0;
    // The count sits after the 512-byte text part and is copied in host byte order.
    std::memcpy(&count, header.data() + 512, 4);
    return count;
}

// Each record is type, word, third and the number of next edges, then every next index, then one
// value per next edge. The values come after all the indices, not interleaved with them.
std::string NodeBytes(const std::string& header, const std::vector<NetWordlist::Node>& nodes) {
    std::string out = header;
    for (const NetWordlist::Node& node : nodes) {
        zel::AppendLE(out, node.type);
        zel::AppendLE(out, node.word);
        zel::AppendLE(out, node.third);
        zel::AppendLE(out, static_cast<uint32_t>(node.next.size()));
        for (uint32_t next : node.next) zel::AppendLE(out, next);
        for (uint32_t value : node.values) zel::AppendLE(out, value);
    }
    return out;
}

std::string WordBytes(const std::string& header, const std::vector<std::string>& words) {
    std::string out = header;
    // Each word is preceded by a single length byte, so "a" is written as 0x01 followed by 'a'.
    for (const std::string& word : words) out += static_cast<char>(word.size()) + word;
    return out;
}

}  // namespace

class NetworkFiles : public InWorkFolder {
protected:
    void SetUp() override {
        InWorkFolder::SetUp();
        qztest::WriteFile("g.xml", kGrammar);
        builder_.XML2WordNetInit("g.xml", "g.net_");
        ASSERT_TRUE(builder_.XML2WordNet());
        // The pair as a writer of NETWORK files lays out the built network.
        for (const auto& node : builder_.nodes()) {
            NetWordlist::Node record;
            record.type = node->type;
            const auto word = std::find(builder_.words().begin(), builder_.words().end(), node->text);
            // The word index is the node text's position in the builder's word list, and
            // kNetNoWord for nodes without text.
            record.word = node->hasText ? static_cast<uint32_t>(word - builder_.words().begin()) : zel::kNetNoWord;
            record.third = static_cast<uint32_t>(node->instance);
            for (const zel::CNode* next : node->next) {
                record.next.push_back(static_cast<uint32_t>(next->number));
                // The values run 100, 101 and so on per edge, so values read back in the wrong
                // place stand out.
                record.values.push_back(100 + static_cast<uint32_t>(record.values.size()));
            }
            nodes_.push_back(record);
        }
        netHeader_ = Header(builder_, 1);
        wordHeader_ = Header(builder_, 0);
    }
    void WritePair(const std::string& nodeBytes, const std::string& wordBytes) {
        qztest::WriteFile("n.net", nodeBytes);
        qztest::WriteFile("n.words", wordBytes);
    }

    zel::CXML2WordNet builder_;
    std::vector<NetWordlist::Node> nodes_;
    std::string netHeader_, wordHeader_;
};

TEST_F(NetworkFiles, HeaderHoldsNameTimeAndCount) {
    ASSERT_EQ(516u, netHeader_.size());
    EXPECT_EQ(0u, netHeader_.rfind("CFG: demo;Built: \t\t\t", 0));
    // The time as ctime gives it, then blanks up to the count.
    const size_t line = netHeader_.find('\n');
    ASSERT_NE(std::string::npos, line);
    // The text part is the name and ctime's line, ending in a newline, then blanks up to byte 512.
    EXPECT_EQ(std::string(512 - line - 1, ' '), netHeader_.substr(line + 1, 512 - line - 1));
    EXPECT_EQ(5, HeaderCount(netHeader_));  // enter, exit, a, _SILENCE, b
    EXPECT_EQ(3, HeaderCount(wordHeader_));
    // The two files differ only in their count.
    EXPECT_EQ(netHeader_.substr(0, 512), wordHeader_.substr(0, 512));
}

TEST_F(NetworkFiles, HeaderWithoutGrammarNameOrWithAVeryLongOne) {
    const struct {
        std::string xml;
        std::string start;
    } cases[] = {
        {"<WCL><Grammar/></WCL>", "Built: \t\t\t"},
        {"<Other Name=\"x\"><Grammar/></Other>", "Built: \t\t\t"},
        {"<WCL Name=\"" + std::string(2000, 'N') + "\"><Grammar/></WCL>", "CFG: " + std::string(507, 'N')},
        // A two-byte character across the end is left out whole.
        {"<WCL Name=\"" + std::string(506, 'N') + "\xB0\xA1\"><Grammar/></WCL>", "CFG: " + std::string(506, 'N') + " "},
    };
    for (const auto& c : cases) {
        qztest::WriteFile("h.xml", c.xml);
        zel::CXML2WordNet builder("Chinese");
        builder.XML2WordNetInit("h.xml", "h.net_");
        ASSERT_TRUE(builder.XML2WordNet());
        const std::string header = Header(builder, 1);
        ASSERT_EQ(516u, header.size());
        EXPECT_EQ(0u, header.rfind(c.start, 0)) << header.substr(0, 40);
        EXPECT_EQ(2, HeaderCount(header));
    }
}

TEST_F(NetworkFiles, PairReadsBackAndListsReadably) {
    WritePair(NodeBytes(netHeader_, nodes_), WordBytes(wordHeader_, builder_.words()));
    NetWordlist net;
    ASSERT_TRUE(zel::CXML2WordNet::ReadNetWordlist("n.net", "n.words", net));
    ASSERT_EQ(nodes_.size(), net.nodes.size());
    for (size_t i = 0; i < nodes_.size(); ++i) {
        EXPECT_EQ(nodes_[i].type, net.nodes[i].type) << i;
        EXPECT_EQ(nodes_[i].word, net.nodes[i].word) << i;
        EXPECT_EQ(nodes_[i].third, net.nodes[i].third) << i;
        EXPECT_EQ(nodes_[i].next, net.nodes[i].next) << i;
        EXPECT_EQ(nodes_[i].values, net.nodes[i].values) << i;
    }
    // The silence word is read under its short name.
    EXPECT_EQ((std::vector<std::string>{"a", "sil", "b"}), net.words);

    // With false the listing file is written afresh; with true the same listing is added after
    // what is there, giving two copies.
    ASSERT_TRUE(zel::CXML2WordNet::WriteNetWordlist(net, "list.txt", false));
    const std::string listing =
        "===========================\n"
        "Output Compressed Net\n"
        "(0)\tEnter\t-1\t2(a) \n"
        "(1)\tExit\t-1\t\n"
        "(2)\ta\t2\t3(sil) \n"
        "(3)\tsil\t-1\t4(b) 1(_EXIT) \n"
        "(4)\tb\t4\t1(_EXIT) \n";
    EXPECT_EQ(listing, qztest::ReadFile("list.txt"));
    ASSERT_TRUE(zel::CXML2WordNet::WriteNetWordlist(net, "list.txt", true));
    EXPECT_EQ(listing + listing, qztest::ReadFile("list.txt"));
    // Appending needs the file to be there.
    EXPECT_FALSE(zel::CXML2WordNet::WriteNetWordlist(net, "absent.txt", true));

    // FreeNetWordlist leaves both lists empty, so the structure can be filled again.
    zel::CXML2WordNet::FreeNetWordlist(net);
    EXPECT_TRUE(net.nodes.empty());
    EXPECT_TRUE(net.words.empty());
}

TEST_F(NetworkFiles, DamagedPairIsRefusedWhole) {
    const std::string nodes = NodeBytes(netHeader_, nodes_);
    const std::string words = WordBytes(wordHeader_, builder_.words());
    std::vector<std::pair<std::string, std::string>> pairs;
    // Every cut inside the records, and a few inside the header.
    const auto cut = [](size_t size) { return size >= zel::kNetHeaderSize - 4 || size % 37 == 0; };
    for (size_t size = 0; size < nodes.size(); ++size) {
        if (cut(size)) pairs.emplace_back(nodes.substr(0, size), words);
    }
    for (size_t size = 0; size < words.size(); ++size) {
        if (cut(size)) pairs.emplace_back(nodes, words.substr(0, size));
    }
    pairs.emplace_back(nodes + "x", words);
    pairs.emplace_back(nodes, words + "x");
    auto badNext = nodes_;
    // The network has nodes 0 to 4, so next index 5 points past the end.
    badNext[2].next[0] = 5;
    pairs.emplace_back(NodeBytes(netHeader_, badNext), words);
    auto badWord = nodes_;
    // Only three words exist, so word index 3 is out of range.
    badWord[3].word = 3;
    pairs.emplace_back(NodeBytes(netHeader_, badWord), words);
    std::string hugeCount = netHeader_;
    // A negative count and the largest int32 count, each in both the node file and the word file.
    const int32_t counts[] = {-1, 0x7FFFFFFF};
    for (int32_t count : counts) {
        std::memcpy(hugeCount.data() + 512, &count, 4);
        pairs.emplace_back(NodeBytes(hugeCount, nodes_), words);
        pairs.emplace_back(nodes, WordBytes(hugeCount, builder_.words()));
    }
    for (size_t i = 0; i < pairs.size(); ++i) {
        WritePair(pairs[i].first, pairs[i].second);
        NetWordlist net;
        // The stale word checks that a refused read clears output filled before the call, not just
        // leaves it alone.
        net.words = {"stale"};
        EXPECT_FALSE(zel::CXML2WordNet::ReadNetWordlist("n.net", "n.words", net)) << i;
        EXPECT_TRUE(net.nodes.empty() && net.words.empty()) << i;
    }
    NetWordlist net;
    // A node file that does not exist fails like a damaged one.
    EXPECT_FALSE(zel::CXML2WordNet::ReadNetWordlist("none.net", "n.words", net));
}
