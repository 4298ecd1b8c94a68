// The word network of one compiled network: nodes for words, unit
// conditions, table references, return values and sub-rule separators, built
// from the XML grammar and saved as the word-network file that the block
// encoder reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "include/zellib_compiler.h"
#include "zel/compiler/network_file.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace zel {

// The nodes and networks are the exported ones of the compiler's interface.
using ::CNode;
using ::CWordNet;

const char* WordNodeTypeName(uint32_t type);

// Prints the text as a line.
void DebugInfo(const std::string& text);

class CXML2WordNet {
public:
    CXML2WordNet();
    // The language ("English", "Chinese", ...) changes nothing in the build.
    explicit CXML2WordNet(const std::string& language);
    ~CXML2WordNet();
    CXML2WordNet(const CXML2WordNet&) = delete;
    CXML2WordNet& operator=(const CXML2WordNet&) = delete;

    bool XML2WordNetInit(const std::string& xmlPath, const std::string& netPath);
    // The network's name, for the message that refuses a network past the
    // size bounds.
    void SetNetworkName(const std::string& name) { networkName_ = name; }
    // Builds the network, its word list, and saves it.
    bool XML2WordNet();
    bool DebugWordNet(const std::string& path);
    // The network of the grammar, without saving it.
    bool CreateWordNet();
    // Collects the word list from the nodes' texts, each word once.
    void GetWordlist();
    // Writes the word-network file.
    bool SaveNet();

    // ---- further tools (word_net_tools.cpp) ----
    // Word list and word-network file of the network built.
    bool SaveWordNet();
    // The "Name" of every Phrase element of the XML grammar, depth first.
    bool GenWordListFromGrammar(std::set<std::string>& names);
    bool GenSyllableFromWordlist();
    // Frees the networks made for the element and everything below it.
    void FreeXMLNode(tinyxml2::XMLElement* element);
    // Bisection search: the word list must be sorted; index is -1 when absent.
    bool GetEncodeID(const std::string& text, int& index) const;
    // The same answer by a walk over the word list in its order, which need
    // not be sorted: the first equal word.
    bool GetEncodeID_LinearSearch(const std::string& text, int& index) const;
    // u32 count, then per word a u8 length and its bytes, to the word-list
    // path (which nothing sets, so this reports that it cannot open it).
    bool SaveWordList();
    // 512 blank-filled bytes of text naming the grammar and the build time,
    // then an i32: the node count when selector is not 0, else the word count.
    bool WriteHeader(FILE* stream, int selector);
    // The "Name" of the document's root, which must be WCL.
    bool GetCFGName(std::string& name);
    // A use of a sub-rule that copies only its heads and tails and shares its
    // inner nodes.
    CWordNet* GenRuleRefWordNetEx(CWordNet* source);
    // The element's "Name" attribute when it has one; name is kept otherwise.
    static bool GetRuleElementName(const tinyxml2::XMLElement* element, std::string& name);

    // ---- NETWORK files (network_file.cpp) ----
    static bool ReadNetWordlist(const std::string& netPath, const std::string& wordListPath, NetWordlist& net);
    static void FreeNetWordlist(NetWordlist& net);
    // The readable listing of the network, appended to the file when append is
    // set (the file must then exist).
    static bool WriteNetWordlist(const NetWordlist& net, const std::string& path, bool append);

    tinyxml2::XMLDocument* document() const { return document_.get(); }
    // The sub-rule network recorded under name, or null.
    CWordNet* SubRuleNet(const std::string& name) const;

    const std::vector<std::unique_ptr<CNode>>& nodes() const { return nodes_; }
    const std::vector<std::string>& words() const { return words_; }

    // The Rule or SubRule element named name in the grammar, or null.
    tinyxml2::XMLElement* FindRuleElement(const std::string& name);

private:
    // The start (ENTER) and end (EXIT) nodes of a new network.
    bool InitWordNet();
    bool CreateGrammarLibNet(tinyxml2::XMLElement* element);
    bool CreateGrammarNet(tinyxml2::XMLElement* element);
    bool CreateRuleNet(tinyxml2::XMLElement* element);

    CWordNet* NewNet();
    // Adds the edge and counts it against the bound.
    void Link(CNode* from, CNode* to, float weight);
    // False, with a message the first time, once the network has passed a
    // bound; growth is the number of nodes about to be made.
    bool WithinLimits(size_t growth = 0);
    CNode* NewNode(CNode::Type type, const std::string* text);
    CWordNet* Seq(const std::vector<CWordNet*>& children, const char* element);
    CWordNet* Oneof(const std::vector<CWordNet*>& children);
    CWordNet* Loop(const std::vector<CWordNet*>& children);
    CWordNet* Single(CNode* node);
    CWordNet* Phrase(tinyxml2::XMLElement* element);
    // A WORD node of the element's "Name" attribute (or its text); null when
    // it has neither.
    CWordNet* Word(tinyxml2::XMLElement* element);
    // A pause: an SR node with the text "SR".
    CWordNet* Sp();
    CWordNet* RuleRef(tinyxml2::XMLElement* element);
    CWordNet* SubReturn(tinyxml2::XMLElement* element);
    CWordNet* GenRuleRefWordNet(CWordNet* source);
    const std::vector<CNode*>& GetAllNode(CWordNet* net);
    void SetSubRuleInstantID(CWordNet* net);
    bool TransformVal_Att(const std::string& attribute, const std::string& value, std::string& out) const;
    bool LoadDocument();

    std::string xmlPath_;
    std::string wordListPath_;
    std::string netPath_;
    std::unique_ptr<tinyxml2::XMLDocument> document_;
    bool loaded_ = false;
    std::map<std::string, CWordNet*> subRules_;
    CNode* start_ = nullptr;
    CNode* end_ = nullptr;
    std::vector<std::unique_ptr<CNode>> nodes_;
    std::vector<std::unique_ptr<CWordNet>> nets_;
    std::unordered_map<const tinyxml2::XMLElement*, CWordNet*> elementNets_;
    std::vector<std::string> words_;
    std::unordered_map<std::string, uint32_t> wordIndex_;
    std::set<CNode*> instantiated_;
    std::set<std::string> referenced_;
    int instanceCounter_ = 0;
    std::unordered_map<CWordNet*, std::vector<CNode*>> nodeSetCache_;
    std::map<std::string, std::set<int>> variables_;
    // Nodes whose text holds a '$': the only ones a return value's variable
    // substitution can change.
    std::vector<CNode*> dollarNodes_;
    std::string networkName_;
    size_t edges_ = 0;
    bool tooLarge_ = false;
};

// Rule text to word-network file (and its readable dump when dumpPath is not
// empty), through the XML grammar in source + ".xml".
bool Reg2Net(const std::string& source, const std::string& netPath, const std::string& dumpPath);

}  // namespace zel
