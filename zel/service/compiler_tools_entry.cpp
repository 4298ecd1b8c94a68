// The exported entries of the further compiler tools: a static entry
// forwards to the compiler with a fresh converter, so that no call sees
// another's state; an object's entries forward to the converter or builder
// it owns.
#include <memory>

#include "include/zellib_compiler.h"
#include "zel/compiler/conv_pub.h"
#include "zel/compiler/network_file.h"
#include "zel/compiler/rule_base_idx.h"
#include "zel/compiler/word_net.h"
#include "zel/service/compiler_message_route.h"

// Each static entry answers false on a null path before anything else runs; otherwise it sets up
// the compiler's message route first, so that whatever the compiler prints during the forwarded
// call already takes that route.
bool CRuleBase::RuleBaseIdx(const char* listPath, const char* indexPath, const char* dataPath) {
    if (!listPath || !indexPath || !dataPath) return false;
    zel::RouteCompilerMessages();
    return zel::RuleBaseIdx(listPath, indexPath, dataPath);
}

// A null name, net path or either stream answers false with offsets left as they were; otherwise
// offsets is handed to the compiler as it stands.
bool CRuleNet::RuleIdx(const char* name, const char* netPath, FILE* data, FILE* index,
                       std::map<std::string, int>& offsets) {
    if (!name || !netPath || !data || !index) return false;
    zel::RouteCompilerMessages();
    return zel::compiled_net::RuleIdx(name, netPath, data, index, offsets);
}

// A temporary zel::CConvPub is made for this one call and destroyed after it, so counts gathered
// here do not depend on any state left by an earlier call or by this object's own converter.
bool CConvPub::genFreqHash(const char* grammarPath, std::map<std::string, int>& counts) {
    if (!grammarPath) return false;
    zel::RouteCompilerMessages();
    return zel::CConvPub().genFreqHash(grammarPath, counts);
}

// minCount and minLength are passed on unchecked; only the two paths are tested for null.
bool CConvPub::makeSubRuleZEL(const char* grammarPath, const char* outputPath, int minCount, int minLength) {
    if (!grammarPath || !outputPath) return false;
    zel::RouteCompilerMessages();
    return zel::CConvPub().makeSubRuleZEL(grammarPath, outputPath, minCount, minLength);
}

bool CConvPub::outputAllWords(const char* grammarPath, const char* outputPath) {
    if (!grammarPath || !outputPath) return false;
    zel::RouteCompilerMessages();
    return zel::CConvPub().outputAllWords(grammarPath, outputPath);
}

bool CConvPub::FSM2GrammarFile(const char* machinePath, const char* outputPath) {
    if (!machinePath || !outputPath) return false;
    zel::RouteCompilerMessages();
    return zel::CConvPub().FSM2GrammarFile(machinePath, outputPath);
}

// Unlike the static entries, this one goes through the object's own converter, so anything it kept
// from earlier calls is in play; a null path reaches it as an empty string, not as a refusal.
bool CConvPub::checkJSONFile(const char* path) {
    zel::RouteCompilerMessages();
    return impl_->checkJSONFile(path ? path : "");
}

// The converter lives as long as the object; the destructor is defaulted here, where zel::CConvPub
// is a complete type, as std::unique_ptr needs in order to delete it.
CConvPub::CConvPub() : impl_(std::make_unique<zel::CConvPub>()) {}
CConvPub::~CConvPub() = default;

// A null line answers false without calling the converter, leaving words and levels as they were.
bool CConvPub::parsePhraseBuf(const char* line, std::vector<std::string>& words, std::vector<int>& levels) {
    return line && zel::CConvPub::parsePhraseBuf(line, words, levels);
}

void CConvPub::pushPhrase(std::string& word, int level, std::vector<std::string>& words, std::vector<int>& levels) {
    zel::CConvPub::pushPhrase(word, level, words, levels);
}

bool CConvPub::isValidPhrase(const char* text) { return text && zel::CConvPub::isValidPhrase(text); }

bool CConvPub::isValidChar(unsigned char c) { return zel::CConvPub::isValidChar(c); }

bool CConvPub::isReserveWords(const char* word) { return word && zel::CConvPub::isReserveWords(word); }

bool CConvPub::hasOptimized(const char* line) { return line && zel::CConvPub::hasOptimized(line); }

// A null phrase counts as 0 without reaching the lookup.
int CConvPub::findFreq(const std::map<std::string, int>& counts, const char* phrase) {
    return phrase ? zel::CConvPub::findFreq(counts, phrase) : 0;
}

// This call and the next three all go through the object's converter, so whatever it keeps between
// calls carries from one of them to the next; a null line answers false.
bool CConvPub::cntPhrase(const char* line, std::map<std::string, int>& counts) {
    return line && impl_->cntPhrase(line, counts);
}

void CConvPub::genSubRuleName(const std::map<std::string, int>& counts) { impl_->genSubRuleName(counts); }

// A null phrase is looked up as an empty string.
bool CConvPub::findSubRuleName(const char* phrase, std::string& name) const {
    return impl_->findSubRuleName(phrase ? phrase : "", name);
}

bool CConvPub::rewriteRule(const char* line, std::string& out, const std::map<std::string, int>& counts,
                           std::set<std::string>& used, int minCount, int minLength) {
    return line && impl_->rewriteRule(line, out, counts, used, minCount, minLength);
}

// Like the other file-reading entries, this one makes a temporary converter rather than using the
// object's, and routes messages before it.
bool CConvPub::parseFSMFile(const char* machinePath, std::multimap<int, CFsmNode>& edges) {
    if (!machinePath) return false;
    zel::RouteCompilerMessages();
    return zel::CConvPub().parseFSMFile(machinePath, edges);
}

// A null line is parsed as empty text, so a CFsmNode is returned in every case.
CFsmNode CConvPub::parseFSMLine(const char* line) { return zel::CConvPub::parseFSMLine(line ? line : ""); }

std::map<int, bool> CConvPub::collecFSMtNodeStatus(const std::multimap<int, CFsmNode>& edges) {
    return zel::CConvPub::collecFSMtNodeStatus(edges);
}

bool CConvPub::isTerminal(const std::map<int, bool>& status, int state) {
    return zel::CConvPub::isTerminal(status, state);
}

std::string CConvPub::convertFSMNode(const std::multimap<int, CFsmNode>& edges, const std::map<int, bool>& status) {
    return zel::CConvPub::convertFSMNode(edges, status);
}

// Either constructor makes the builder this object owns; a null language reaches the builder as an
// empty string.
CXML2WordNet::CXML2WordNet() : impl_(std::make_unique<zel::CXML2WordNet>()) {}
CXML2WordNet::CXML2WordNet(const char* language)
    : impl_(std::make_unique<zel::CXML2WordNet>(language ? language : "")) {}
CXML2WordNet::~CXML2WordNet() = default;

bool CXML2WordNet::XML2WordNetInit(const char* xmlPath, const char* netPath) {
    return impl_->XML2WordNetInit(xmlPath ? xmlPath : "", netPath ? netPath : "");
}

// Each builder step that can print compiler messages sets up the route before forwarding; pure
// lookups below skip it.
bool CXML2WordNet::CreateWordNet() {
    zel::RouteCompilerMessages();
    return impl_->CreateWordNet();
}

bool CXML2WordNet::XML2WordNet() {
    zel::RouteCompilerMessages();
    return impl_->XML2WordNet();
}

size_t CXML2WordNet::NodeCount() const { return impl_->nodes().size(); }

// A number at or past NodeCount answers null instead of indexing; the node stays owned by the
// builder's list, so the pointer is good only while this object and that list last.
CNode* CXML2WordNet::Node(size_t number) const {
    return number < impl_->nodes().size() ? impl_->nodes()[number].get() : nullptr;
}

const std::vector<std::string>& CXML2WordNet::Words() const { return impl_->words(); }

CWordNet* CXML2WordNet::SubRuleNet(const char* name) const { return name ? impl_->SubRuleNet(name) : nullptr; }

tinyxml2::XMLElement* CXML2WordNet::FindRuleElement(const char* name) {
    return name ? impl_->FindRuleElement(name) : nullptr;
}

void CXML2WordNet::GetWordlist() { impl_->GetWordlist(); }

bool CXML2WordNet::SaveNet() {
    zel::RouteCompilerMessages();
    return impl_->SaveNet();
}

bool CXML2WordNet::SaveWordNet() {
    zel::RouteCompilerMessages();
    return impl_->SaveWordNet();
}

bool CXML2WordNet::GenWordListFromGrammar(std::set<std::string>& names) {
    return impl_->GenWordListFromGrammar(names);
}

bool CXML2WordNet::GenSyllableFromWordlist() { return impl_->GenSyllableFromWordlist(); }

void CXML2WordNet::FreeXMLNode(tinyxml2::XMLElement* element) { impl_->FreeXMLNode(element); }

// index is set to -1 before anything else, so a null text answers false with -1 in it.
bool CXML2WordNet::GetEncodeID(const char* text, int& index) const {
    index = -1;
    return text && impl_->GetEncodeID(text, index);
}

bool CXML2WordNet::SaveWordList() {
    zel::RouteCompilerMessages();
    return impl_->SaveWordList();
}

bool CXML2WordNet::WriteHeader(FILE* stream, int selector) { return stream && impl_->WriteHeader(stream, selector); }

bool CXML2WordNet::GetCFGName(std::string& name) { return impl_->GetCFGName(name); }

CWordNet* CXML2WordNet::GenRuleRefWordNetEx(CWordNet* source) {
    return source ? impl_->GenRuleRefWordNetEx(source) : nullptr;
}

bool CXML2WordNet::GetRuleElementName(const tinyxml2::XMLElement* element, std::string& name) {
    return element && zel::CXML2WordNet::GetRuleElementName(element, name);
}

// network is cleared first, so every false answer leaves it null; the read goes into a unique_ptr
// so a failed read frees it, and ownership passes to the caller only on success, to be given back
// through FreeNetWordlist.
bool CXML2WordNet::ReadNetWordlist(const char* netPath, const char* wordListPath, zel::NetWordlist*& network) {
    network = nullptr;
    if (!netPath || !wordListPath) return false;
    zel::RouteCompilerMessages();
    auto read = std::make_unique<zel::NetWordlist>();
    if (!zel::CXML2WordNet::ReadNetWordlist(netPath, wordListPath, *read)) return false;
    network = read.release();
    return true;
}

// Pairs with the allocation in ReadNetWordlist, so the object is freed on the same side that made
// it; deleting null does nothing.
void CXML2WordNet::FreeNetWordlist(zel::NetWordlist* network) { delete network; }

// A null network or path answers false; append is passed on as given.
bool CXML2WordNet::WriteNetWordlist(const zel::NetWordlist* network, const char* path, bool append) {
    if (!network || !path) return false;
    zel::RouteCompilerMessages();
    return zel::CXML2WordNet::WriteNetWordlist(*network, path, append);
}

// A null text is passed on as an empty string.
void DebugInfo(const char* text) { zel::DebugInfo(text ? text : ""); }
