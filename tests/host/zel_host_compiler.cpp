// A C++ host that links libzellib.so and reaches every further compiler tool
// through include/zellib_compiler.h only: the link shows that each
// declaration names an exported entry. Exits 0 when every answer holds.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "zellib_compiler.h"

namespace {

// Each Expect that fails is printed and counted here; main returns 0 only if none failed.
int failures = 0;

void Expect(const char* what, bool holds) {
    if (!holds) {
        std::fprintf(stderr, "%s does not hold\n", what);
        ++failures;
    }
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before any later read.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A file that cannot be opened reads as an empty string, which the checks use to tell missing from
// written output.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The phrase optimiser one step at a time: split, count, name, rewrite.
void PhraseSteps() {
    std::vector<std::string> words;
    std::vector<int> levels;
    Expect("parsePhraseBuf", CConvPub::parsePhraseBuf(".one ( a [ b\\ c ] )", words, levels));
    Expect("split words", words == std::vector<std::string>{".one", "(", "a", "[", "b\\ c", "]", ")"});
    Expect("split levels", levels == std::vector<int>{1, 2, 2, 3, 3, 2, 1});
    Expect("parsePhraseBuf without words", !CConvPub::parsePhraseBuf("   ", words, levels) &&
                                               !CConvPub::parsePhraseBuf(nullptr, words, levels));
    std::string word = "x";
    words.clear();
    levels.clear();
    // pushPhrase clears the word after each call, but a line feed is cleared without being added.
    CConvPub::pushPhrase(word, 2, words, levels);
    word = "\n";
    CConvPub::pushPhrase(word, 2, words, levels);
    Expect("pushPhrase", words == std::vector<std::string>{"x"} && levels == std::vector<int>{2} && word.empty());

    // An escaped bracket and the empty text are accepted, while "NULL" and a bare bracket are not.
    Expect("isValidPhrase", CConvPub::isValidPhrase("a-b_c@\\(") && CConvPub::isValidPhrase("") &&
                                !CConvPub::isValidPhrase("NULL") && !CConvPub::isValidPhrase("a(b"));
    // Bytes from 0x80 up, such as 0xB0, count as valid characters.
    Expect("isValidChar", CConvPub::isValidChar('_') && CConvPub::isValidChar(0xB0) && !CConvPub::isValidChar('('));
    Expect("isReserveWords", CConvPub::isReserveWords("RETURN") && CConvPub::isReserveWords("Pos:n") &&
                                 CConvPub::isReserveWords("$1") && !CConvPub::isReserveWords("returns"));
    Expect("hasOptimized", CConvPub::hasOptimized(".r ( optsub_3 c )") && !CConvPub::hasOptimized(".r ( a )"));

    CConvPub converter;
    std::map<std::string, int> counts;
    // Counts gather over both rules: "a b" and "a" occur in both (2), "b c" only in the first (1),
    // and "y" in neither (0).
    Expect("cntPhrase", converter.cntPhrase(".one ( a b c )", counts) && converter.cntPhrase(".two ( x a b )", counts));
    Expect("counts", CConvPub::findFreq(counts, "a b") == 2 && CConvPub::findFreq(counts, "a") == 2 &&
                         CConvPub::findFreq(counts, "b c") == 1 && CConvPub::findFreq(counts, "y") == 0);
    // Names are given only after counting; a rule's own name gets none and the answer is set to
    // NULL_NAME.
    converter.genSubRuleName(counts);
    std::string name;
    Expect("findSubRuleName", converter.findSubRuleName("a b", name) && name.rfind("optsub_", 0) == 0);
    std::string none;
    Expect("findSubRuleName of a rule name", !converter.findSubRuleName(".one", none) && none == "NULL_NAME");
    std::string out;
    std::set<std::string> used;
    // "a b" of ".one ( a b c )" is replaced by its sub-rule name, each word is written back
    // followed by a space (hence " ) \n"), and the name is recorded in used; a rule with a single
    // inner word is copied unchanged.
    Expect("rewriteRule", converter.rewriteRule(".one ( a b c )\n", out, counts, used, 2, 100));
    Expect("rewritten line", out == ".one ( " + name + " c ) \n" && used == std::set<std::string>{name});
    out.clear();
    Expect("short line copied", converter.rewriteRule(".r ( a )\n", out, counts, used, 2, 100) &&
                                    out == ".r ( a )\n");
}

// The state-machine converter one step at a time.
void MachineSteps(const std::string& machine) {
    // The three tab-separated fields are the from state, the to state and the label.
    const CFsmNode edge = CConvPub::parseFSMLine("3\t4\tab");
    Expect("parseFSMLine", edge.from == 3 && edge.to == 4 && edge.label == "ab");
    std::multimap<int, CFsmNode> edges;
    Expect("parseFSMFile", CConvPub::parseFSMFile(machine.c_str(), edges) && edges.size() == 2);
    // With edges 0→1 (x) and 1→2 (y), only state 2 has no outgoing edge and is the one marked
    // true.
    const std::map<int, bool> status = CConvPub::collecFSMtNodeStatus(edges);
    Expect("collecFSMtNodeStatus", status == std::map<int, bool>{{0, false}, {1, false}, {2, true}});
    Expect("isTerminal", CConvPub::isTerminal(status, 2) && !CConvPub::isTerminal(status, 1));
    // State 1 becomes subrule_1 and state 0 the rule that refers to it, with the sub-rule written
    // first; FSM2GrammarFile in main writes the same text.
    Expect("convertFSMNode", CConvPub::convertFSMNode(edges, status) == "subrule_1 ( y ) \n.rule_0 ( x subrule_1 ) \n");
    Expect("parseFSMFile of a missing file", !CConvPub::parseFSMFile((machine + ".none").c_str(), edges));
}

// An XML grammar whose words, in the order of their nodes, are sorted.
const char kGrammar[] =
    "<WCL Name=\"colours\"><GrammarLib>"
    "<SubRule Name=\"S\"><Phrase Name=\"a\"/><Phrase Name=\"b\"/><Phrase Name=\"c\"/></SubRule>"
    "</GrammarLib><Grammar><Rule Name=\"R\">"
    "<Phrase Name=\"d\"/><Opt><Phrase Name=\"e\"/><Seq><Phrase Name=\"f\"/></Seq></Opt><Word Name=\"g\"/>"
    "</Rule></Grammar></WCL>";

// Reads the four bytes after the 512-byte text as a little-endian int32, from byte 515 down to
// 512: bytes 09 00 00 00 give 9.
int32_t HeaderCount(const std::string& header) {
    int32_t count = 0;
    for (int i = 3; i >= 0; --i) count = count * 256 + static_cast<unsigned char>(header[512 + i]);
    return count;
}

// The header goes through a temporary file and is read back up to 600 bytes, so its true length
// can be checked; a failed write gives an empty string.
std::string Header(CXML2WordNet& builder, int selector) {
    FILE* stream = std::tmpfile();
    if (!stream) return "";
    const bool written = builder.WriteHeader(stream, selector);
    std::string header(600, '\0');
    std::rewind(stream);
    header.resize(written ? std::fread(&header[0], 1, header.size(), stream) : 0);
    std::fclose(stream);
    return header;
}

// A word network built from an XML grammar, then each further tool on it.
void WordNetSteps(const std::string& dir) {
    WriteFile(dir + "/g.xml", kGrammar);
    CXML2WordNet builder("Chinese");
    Expect("XML2WordNetInit", builder.XML2WordNetInit((dir + "/g.xml").c_str(), (dir + "/g.net_").c_str()));
    Expect("CreateWordNet", builder.CreateWordNet());
    // The network has nine nodes, the first two the enter and exit nodes; an index past the last
    // node gives null.
    const size_t built = builder.NodeCount();
    Expect("network nodes", built == 9 && builder.Node(0)->type == CNode::ENTER && builder.Node(1)->type == CNode::EXIT &&
                                builder.Node(built) == nullptr);
    // The word list stays empty until GetWordlist fills it in node order, which puts "e" at index
    // 4; an absent word answers false and sets the index to -1.
    Expect("no words before GetWordlist", builder.Words().empty());
    builder.GetWordlist();
    Expect("GetWordlist", builder.Words() == std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"});
    int index = 0;
    Expect("GetEncodeID", builder.GetEncodeID("e", index) && index == 4);
    Expect("GetEncodeID of an absent word", !builder.GetEncodeID("h", index) && index == -1);
    std::string name;
    Expect("GetCFGName", builder.GetCFGName(name) && name == "colours");
    // The saved network begins with the bytes 7, 0, 0, 0, the same value as the word count read
    // from the header below.
    Expect("SaveNet", builder.SaveNet() && ReadFile(dir + "/g.net_").compare(0, 4, std::string("\7\0\0\0", 4)) == 0);
    // The file is removed so that the next check sees a file SaveWordNet wrote itself.
    unlink((dir + "/g.net_").c_str());
    Expect("SaveWordNet", builder.SaveWordNet() && !ReadFile(dir + "/g.net_").empty());
    Expect("SaveWordList has no path", !builder.SaveWordList());

    // Selector 1 puts the node count after the text and selector 0 the word count; the text is
    // padded with spaces up to byte 511.
    const std::string nodes = Header(builder, 1), words = Header(builder, 0);
    Expect("WriteHeader", nodes.size() == 516 && nodes.compare(0, 23, "CFG: colours;Built: \t\t\t") == 0 &&
                              nodes[511] == ' ' && HeaderCount(nodes) == static_cast<int32_t>(built));
    Expect("WriteHeader of the word count", words.size() == 516 && HeaderCount(words) == 7);

    // The set's old content is dropped, and only Phrase names are listed, so the Word g is left
    // out.
    std::set<std::string> phrases = {"stale"};
    Expect("GenWordListFromGrammar", builder.GenWordListFromGrammar(phrases) &&
                                         phrases == std::set<std::string>{"a", "b", "c", "d", "e", "f"});
    Expect("GenSyllableFromWordlist", builder.GenSyllableFromWordlist());

    CWordNet* sub = builder.SubRuleNet("S");
    Expect("SubRuleNet", sub && sub->heads.size() == 1 && sub->heads[0]->text == "a");
    // The reference copies the sub-rule's head into a new node with the same text and next nodes,
    // adding two nodes to the network.
    CWordNet* use = sub ? builder.GenRuleRefWordNetEx(sub) : nullptr;
    Expect("GenRuleRefWordNetEx", use && builder.NodeCount() == built + 2 && use->heads.size() == 1 &&
                                      use->heads[0] != sub->heads[0] && use->heads[0]->text == "a" &&
                                      use->heads[0]->next == sub->heads[0]->next && use->tails[0]->text == "c");

    tinyxml2::XMLElement* element = builder.FindRuleElement("S");
    name.clear();
    Expect("GetRuleElementName", element && CXML2WordNet::GetRuleElementName(element, name) && name == "S");
    builder.FreeXMLNode(element);
    // After FreeXMLNode the sub-rule has no network, yet FindRuleElement still returns the same
    // element.
    Expect("FreeXMLNode", builder.SubRuleNet("S") == nullptr && builder.FindRuleElement("S") == element);

    CNode from, to;
    // SetNextNodes appends both nodes with weight 0 after the earlier weighted edge, so there are
    // three edges.
    from.AddNode(&to, 1.5f);
    from.SetNextNodes({&to, builder.Node(1)});
    Expect("SetNextNodes", from.next == std::vector<CNode*>{&to, &to, builder.Node(1)} &&
                               from.weights == std::vector<float>{1.5f, 0.0f, 0.0f});

    CXML2WordNet whole;
    // Running the whole conversion in one call writes the same bytes as the separate steps did.
    Expect("XML2WordNet", whole.XML2WordNetInit((dir + "/g.xml").c_str(), (dir + "/w.net_").c_str()) &&
                              whole.XML2WordNet() && ReadFile(dir + "/w.net_") == ReadFile(dir + "/g.net_"));
    CXML2WordNet missing;
    // Initialising with a missing grammar still succeeds; only CreateWordNet fails.
    Expect("CreateWordNet without a grammar",
           missing.XML2WordNetInit((dir + "/none.xml").c_str(), (dir + "/n.net_").c_str()) && !missing.CreateWordNet());
}

}  // namespace

int main() {
    char folder[] = "/tmp/zel_host_compiler_XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string dir = folder;

    WriteFile(dir + "/m.fsm", "0\t1\tx\n1\t2\ty\n");
    Expect("FSM2GrammarFile", CConvPub::FSM2GrammarFile((dir + "/m.fsm").c_str(), (dir + "/m.rules").c_str()));
    Expect("state machine text", ReadFile(dir + "/m.rules") == "subrule_1 ( y ) \n.rule_0 ( x subrule_1 ) \n");

    // "a b" occurs in both rules, so with the arguments 2 and 100 it becomes optsub_1, which is
    // written before the rewritten rules.
    WriteFile(dir + "/g.reg", ".one ( a b c )\n.two ( x a b )\n");
    std::map<std::string, int> counts;
    Expect("genFreqHash", CConvPub::genFreqHash((dir + "/g.reg").c_str(), counts) && counts["a b"] == 2);
    Expect("makeSubRuleZEL", CConvPub::makeSubRuleZEL((dir + "/g.reg").c_str(), (dir + "/g.out").c_str(), 2, 100));
    Expect("optimised grammar",
           ReadFile(dir + "/g.out") == "optsub_1 ( a b )\n.one ( optsub_1 c ) \n.two ( x optsub_1 ) \n");
    // The folder "no" does not exist, so the word list cannot be written.
    Expect("outputAllWords", !CConvPub::outputAllWords((dir + "/g.reg").c_str(), (dir + "/no/words.txt").c_str()));
    PhraseSteps();
    // MachineSteps reads the m.fsm written at the start of main.
    MachineSteps(dir + "/m.fsm");
    WordNetSteps(dir);

    // Missing inputs: each tool answers false and leaves nothing behind.
    Expect("RuleBaseIdx", !CRuleBase::RuleBaseIdx((dir + "/none.txt").c_str(), (dir + "/o.idx").c_str(),
                                                  (dir + "/o.dat").c_str()));
    Expect("RuleIdx", !CRuleNet::RuleIdx("NP", (dir + "/none.net_").c_str(), stdout, stdout, counts));
    zel::NetWordlist* network = nullptr;
    // A failed read leaves the network null, and that null network is then handed to
    // WriteNetWordlist and FreeNetWordlist.
    Expect("ReadNetWordlist", !CXML2WordNet::ReadNetWordlist((dir + "/none.net").c_str(),
                                                             (dir + "/none.words").c_str(), network) &&
                                  network == nullptr);
    Expect("WriteNetWordlist", !CXML2WordNet::WriteNetWordlist(network, (dir + "/n.txt").c_str(), false));
    CXML2WordNet::FreeNetWordlist(network);
    DebugInfo("zel_host_compiler");

    // Only the files the tools were meant to write are removed, so rmdir fails if any failed tool
    // left a file behind.
    for (const char* name : {"m.fsm", "m.rules", "g.reg", "g.out", "g.xml", "g.net_", "w.net_"}) unlink((dir + "/" + name).c_str());
    if (rmdir(folder) != 0) {
        std::fprintf(stderr, "%s is not empty\n", folder);
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
