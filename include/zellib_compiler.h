// Public interface of the grammar library's further compiler tools: the
// older rule-base compiler, the phrase optimiser and the state-machine
// converter of rule text with each of their steps, the word-network builder
// with its further tools, the NETWORK file tools and DebugInfo. C++ only.
// Static members keep nothing between calls; a CConvPub or CXML2WordNet
// object keeps the state of one run of its steps. Every path is used as
// given (GBK or plain bytes). Failure messages go to the library's message
// log.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Same definition as the library's own export marker, so that this header
// stands alone for a host program.
#ifndef QZ_EXPORT
#define QZ_EXPORT __attribute__((visibility("default")))
#endif

namespace zel {
struct NetWordlist;
class CConvPub;
class CXML2WordNet;
}  // namespace zel
namespace tinyxml2 {
class XMLElement;
}

// ---- Word networks ----

// A node of a word network: a word, unit condition, table reference, return
// value or sub-rule separator, with its successors.
struct CNode {
    // The codes of the word-network file and of compiled blocks.
    enum Type : uint32_t { ENTER = 0, EXIT = 1, Char = 2, WORD = 3, WORDLH = 4, Return = 5, ATTR = 6, SR = 7, CW = 8 };

    Type type = ENTER;
    bool hasText = false;
    std::string text;
    std::vector<CNode*> next;
    // One weight per successor.
    std::vector<float> weights;
    // The use of a sub-rule the node was copied for; -1 in the grammar's own
    // nodes.
    int instance = -1;
    // The node's place in the network, as the word-network file numbers it.
    int number = 0;

    void AddNode(CNode* node, float weight) {
        next.push_back(node);
        weights.push_back(weight);
    }
    // Appends every node of the list to the successors, each with the weight
    // 0 that the word-network file gives every edge.
    QZ_EXPORT void SetNextNodes(const std::vector<CNode*>& list);
};

// The entry and exit nodes of the part of a network that one element of the
// XML grammar stands for; the end node among the heads means the part can be
// skipped.
struct CWordNet {
    std::vector<CNode*> heads;
    std::vector<CNode*> tails;
};

// One edge of a state machine read by the state-machine converter; a missing
// field leaves -1 in from or to and an empty label.
struct CFsmNode {
    int from = -1;
    int to = -1;
    std::string label;
};

// ---- Older rule-base compiler ----

class CRuleBase {
public:
    // Compiles an older rule-base list ("#name" lines naming the networks,
    // "Net:path" lines naming word-network files) into a bare index (per
    // entry an i32 name length, the name and an i32 offset) and a data file.
    // A file named twice is compiled once and indexed under both names; a
    // network that cannot be compiled is reported and left out. False, with
    // "Error open %s\n", only when one of the three files cannot be opened.
    QZ_EXPORT static bool RuleBaseIdx(const char* listPath, const char* indexPath, const char* dataPath);
};

class CRuleNet {
public:
    // Appends the compiled block of the word-network file, under name, to
    // data (an i32 body length and the body) and its entry (i32 name length,
    // name, i32 offset) to index, and records the block's offset under
    // netPath in offsets. False with "Error read %s\n" when the file cannot
    // be read.
    QZ_EXPORT static bool RuleIdx(const char* name, const char* netPath, FILE* data, FILE* index,
                                  std::map<std::string, int>& offsets);
};

// ---- Phrase optimiser and state-machine converter of rule text ----

class CConvPub {
public:
    // A converter for the steps that keep the names of one count.
    QZ_EXPORT CConvPub();
    QZ_EXPORT ~CConvPub();
    CConvPub(const CConvPub&) = delete;
    CConvPub& operator=(const CConvPub&) = delete;

    // How often each word, and each pair of neighbouring words inside the
    // same parentheses (joined by one blank), occurs in the rule and sub-rule
    // lines of the grammar, added to what counts holds. False with
    // "Error:Cannot open file %s\n" when the grammar cannot be read.
    QZ_EXPORT static bool genFreqHash(const char* grammarPath, std::map<std::string, int>& counts);
    // Writes the grammar to outputPath with every word pair counted at least
    // minCount times, and every word of at least minLength bytes counted as
    // often, replaced by a sub-rule "optsub_<n>" whose definition lines lead
    // the output. Lines of fewer than 5 words and lines already optimised
    // stay as they are. False when a file cannot be opened.
    QZ_EXPORT static bool makeSubRuleZEL(const char* grammarPath, const char* outputPath, int minCount,
                                         int minLength);
    // Writes every word counted in the normalised grammar, without blanks,
    // one a line. False when the output cannot be written.
    QZ_EXPORT static bool outputAllWords(const char* grammarPath, const char* outputPath);
    // Reads a state machine of tab-separated lines "from, to, label" and
    // writes it as rule text: ".rule_0" for state 0 and "subrule_<n>" for
    // every other state that is not final. False when a file cannot be
    // opened.
    QZ_EXPORT static bool FSM2GrammarFile(const char* machinePath, const char* outputPath);
    // True when "<" and ">" occur in the file the same, non-zero number of
    // times (a mark directly after a backslash, except at a line's start,
    // does not count). False with "File Format Error:PATH is not a valid
    // JSON file" in the library's message log otherwise, or with a message
    // saying the path is empty or the file cannot be opened.
    QZ_EXPORT bool checkJSONFile(const char* path);

    // -- The optimiser's steps --
    // Splits a line at blanks into words, each with the nesting level after
    // its last character: 1 at the top, 2 inside "(", 3 inside "[", 4 inside
    // "{", 0 after a closer without opener. A backslash takes the next
    // character into its word. False for a null line or when no word was kept.
    QZ_EXPORT static bool parsePhraseBuf(const char* line, std::vector<std::string>& words,
                                         std::vector<int>& levels);
    // Appends word with its level, unless it is empty or a lone line feed,
    // and clears it.
    QZ_EXPORT static void pushPhrase(std::string& word, int level, std::vector<std::string>& words,
                                     std::vector<int>& levels);
    // Text other than "NULL" made of name characters (ASCII letters and
    // digits, bytes of 0x80 and above, '-', '@', '_', '\') and characters
    // that follow a backslash; the empty text is valid. False for null.
    QZ_EXPORT static bool isValidPhrase(const char* text);
    QZ_EXPORT static bool isValidChar(unsigned char c);
    // "return" in any case, or a word holding ':' or '$'.
    QZ_EXPORT static bool isReserveWords(const char* word);
    // The line already holds a generated name "optsub_".
    QZ_EXPORT static bool hasOptimized(const char* line);
    // The count of phrase, 0 when it was not counted.
    QZ_EXPORT static int findFreq(const std::map<std::string, int>& counts, const char* phrase);
    // Counts the words and word pairs of one rule line into counts, and takes
    // its first word as a defined name. False when the line holds no word.
    QZ_EXPORT bool cntPhrase(const char* line, std::map<std::string, int>& counts);
    // Names every counted phrase that is not a defined name "optsub_<n>", n
    // being its place among all counted phrases in byte order.
    QZ_EXPORT void genSubRuleName(const std::map<std::string, int>& counts);
    // The name genSubRuleName gave phrase; "NULL_NAME" and false when none.
    QZ_EXPORT bool findSubRuleName(const char* phrase, std::string& name) const;
    // Appends line, its line end included, to out: a line of at least 5 words
    // not yet optimised gets its frequent pairs (count >= minCount) and its
    // frequent words of at least minLength bytes replaced by their names,
    // which go into used; other lines are copied.
    QZ_EXPORT bool rewriteRule(const char* line, std::string& out, const std::map<std::string, int>& counts,
                               std::set<std::string>& used, int minCount, int minLength);

    // -- The state-machine converter's steps --
    // Adds the edges of the machine file by from-state, each state's edges in
    // file order. False with "Cannot open file %s\n" when it cannot be read.
    QZ_EXPORT static bool parseFSMFile(const char* machinePath, std::multimap<int, CFsmNode>& edges);
    // One line "from\tto\tlabel"; states read as atoi reads them.
    QZ_EXPORT static CFsmNode parseFSMLine(const char* line);
    // Every from-state, true when it is final (has no labelled edge).
    QZ_EXPORT static std::map<int, bool> collecFSMtNodeStatus(const std::multimap<int, CFsmNode>& edges);
    QZ_EXPORT static bool isTerminal(const std::map<int, bool>& status, int state);
    // The rule text of the machine; empty when state 0 has no edge.
    QZ_EXPORT static std::string convertFSMNode(const std::multimap<int, CFsmNode>& edges,
                                                const std::map<int, bool>& status);

private:
    std::unique_ptr<zel::CConvPub> impl_;
};

// ---- The word-network builder and NETWORK files ----

class CXML2WordNet {
public:
    QZ_EXPORT CXML2WordNet();
    // The language ("English", "Chinese", "Frence", "Spanish") changes
    // nothing in the build.
    QZ_EXPORT explicit CXML2WordNet(const char* language);
    QZ_EXPORT ~CXML2WordNet();
    CXML2WordNet(const CXML2WordNet&) = delete;
    CXML2WordNet& operator=(const CXML2WordNet&) = delete;

    // -- Building a network from an XML grammar --
    // Names the XML grammar and the word-network file to write; both are
    // kept only when neither is empty. Nothing is read yet.
    QZ_EXPORT bool XML2WordNetInit(const char* xmlPath, const char* netPath);
    // Builds the word network of the grammar. False when the grammar cannot
    // be read or holds a fault (reported to the message log).
    QZ_EXPORT bool CreateWordNet();
    // The whole build: CreateWordNet, then SaveWordNet.
    QZ_EXPORT bool XML2WordNet();
    // The network built: its nodes, numbered as the file numbers them.
    QZ_EXPORT size_t NodeCount() const;
    QZ_EXPORT CNode* Node(size_t number) const;
    // The words of GetWordlist, in the order of their first nodes.
    QZ_EXPORT const std::vector<std::string>& Words() const;
    // The network of the sub-rule named name, or null.
    QZ_EXPORT CWordNet* SubRuleNet(const char* name) const;
    // The Rule or SubRule element of the grammar named name, or null.
    QZ_EXPORT tinyxml2::XMLElement* FindRuleElement(const char* name);

    // -- Further tools over the network --
    // Collects the word list from the nodes' texts, each word once.
    QZ_EXPORT void GetWordlist();
    // Writes the word-network file of the network and its word list.
    QZ_EXPORT bool SaveNet();
    // GetWordlist, then SaveNet.
    QZ_EXPORT bool SaveWordNet();
    // Empties names and fills it with the "Name" of every Phrase element of
    // the grammar, depth first; true.
    QZ_EXPORT bool GenWordListFromGrammar(std::set<std::string>& names);
    // Does nothing; true.
    QZ_EXPORT bool GenSyllableFromWordlist();
    // Frees the networks made for the element and every element below it.
    QZ_EXPORT void FreeXMLNode(tinyxml2::XMLElement* element);
    // Bisection search of the word list, which must then be sorted; index
    // is -1 when the text is absent.
    QZ_EXPORT bool GetEncodeID(const char* text, int& index) const;
    // u32 count, then per word a u8 length and its bytes, to the word-list
    // path, which nothing sets: reports "GoToError open the file" and false.
    QZ_EXPORT bool SaveWordList();
    // 516 bytes: 512 blank-filled bytes of text "CFG: name;Built: \t\t\ttime"
    // (the time alone without a grammar name), then an i32: the node count
    // when selector is not 0, else the word count.
    QZ_EXPORT bool WriteHeader(FILE* stream, int selector);
    // The "Name" of the grammar's root, which must be WCL.
    QZ_EXPORT bool GetCFGName(std::string& name);
    // A use of the sub-rule network source that copies only its heads and
    // tails and shares its inner nodes.
    QZ_EXPORT CWordNet* GenRuleRefWordNetEx(CWordNet* source);
    // The element's "Name" attribute when it has one; name is kept
    // otherwise. True.
    QZ_EXPORT static bool GetRuleElementName(const tinyxml2::XMLElement* element, std::string& name);

    // -- NETWORK files --
    // Reads a network file and its word-list file into a new record of the
    // library (*network), to be freed with FreeNetWordlist. False, with
    // *network null, when a file cannot be read or is malformed.
    QZ_EXPORT static bool ReadNetWordlist(const char* netPath, const char* wordListPath,
                                          zel::NetWordlist*& network);
    // Frees a record of ReadNetWordlist; null is allowed.
    QZ_EXPORT static void FreeNetWordlist(zel::NetWordlist* network);
    // Writes the network readably to path: appended when append is set (the
    // file must then exist), else replacing it. False when the file cannot
    // be opened or network is null.
    QZ_EXPORT static bool WriteNetWordlist(const zel::NetWordlist* network, const char* path, bool append);

private:
    std::unique_ptr<zel::CXML2WordNet> impl_;
};

// Prints the text as a line on standard output.
QZ_EXPORT void DebugInfo(const char* text);
