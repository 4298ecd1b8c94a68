/*
 * Builds an in-memory word network from the XML grammar. CreateWordNet loads the document and
 * makes the shared start (ENTER) and end (EXIT) nodes. It then builds every GrammarLib SubRule and
 * every Grammar Rule bottom-up through CreateRuleNet, and joins the rules between start and end.
 * Each element's fragment is a CWordNet of head and tail node lists kept in elementNets_; end_
 * placed among a fragment's heads marks it as skippable. A RuleRef copies its sub-rule afresh, and
 * instance numbers, Var bindings and SubReturn substitution tie return values to matched nodes.
 * Every node and edge is counted against the network limits, and GetWordlist must run before
 * SaveNet.
 */
#include "zel/compiler/word_net.h"

#include <algorithm>
#include <tinyxml2.h>

#include "common/text/gbk_utf8.h"
#include "zel/compiler/compiler_limits.h"
#include "zel/compiler/compiler_messages.h"
#include "zel/compiler/compiler_text.h"

namespace zel {

using tinyxml2::XMLElement;

namespace {

void Report(const std::string& text) { CompilerError(text + "\n"); }

std::string ElementText(const XMLElement* element) {
    const char* text = element->GetText();
    return text ? text : "";
}

// The "Name" attribute, else the element's text.
bool ElementWord(const XMLElement* element, std::string& word) {
    // An empty Name attribute still counts as found. It returns false only when both the attribute
    // and the text are absent; Word then fails the build and Phrase yields no network.
    if (const char* name = element->Attribute("Name")) {
        word = name;
        return true;
    }
    if (const char* text = element->GetText()) {
        word = text;
        return true;
    }
    return false;
}

std::string Attribute(const XMLElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value ? value : "";
}

bool Has(const std::string& text, char c) { return GbkFindChar(text, c) != std::string::npos; }

// A unit's node kind and text, from the text written in the rule.
CNode::Type ClassifyUnit(const std::string& s, std::string& text) {
    // The first test that matches wins. "|x" or "_x" gives ATTR "x"; "a_b" (an '_' but no '=')
    // gives CW "a_b"; "$v_2" gives ATTR "Word=$v_2"; "Tab=t" gives CW "t". "XB" gives CW "_XB",
    // "Word=XB" gives ATTR "Word=_XB", "POS=n" gives ATTR, and "^w" gives WORDLH "w". Anything
    // else, the empty string included, gives WORD.
    if (!s.empty() && (s[0] == '|' || s[0] == '_')) {
        text = s.substr(1);
        return CNode::ATTR;
    }
    if (!Has(s, '=') && Has(s, '_')) {
        if (Has(s, '$') && s.back() >= '0' && s.back() <= '9') {
            text = "Word=" + s;
            return CNode::ATTR;
        }
        text = s;
        return CNode::CW;
    }
    // Reached even when the text holds an '_', because the '=' of the prefix skips the branch
    // above.
    if (StartsWith(s, "Tab=") || StartsWith(s, "Str=")) {
        text = s.substr(4);
        return CNode::CW;
    }
    if (s == "XB") {
        text = "_XB";
        return CNode::CW;
    }
    if (s == "Word=XB") {
        text = "Word=_XB";
        return CNode::ATTR;
    }
    if (Has(s, '=')) {
        text = s;
        return CNode::ATTR;
    }
    if (!s.empty() && s[0] == '^') {
        text = s.substr(1);
        return CNode::WORDLH;
    }
    text = s;
    return CNode::WORD;
}

// Element codes of the XML grammar.
enum ElementCode { kSeq, kOneof, kOpt, kPhrase, kRule, kRuleRef, kSubRule, kLoop, kOptLoop, kSp, kReturn, kSubReturn, kWord, kUnknown };

// Names are matched exactly, case included. Any unlisted tag maps to kUnknown, which CreateRuleNet
// reports without failing the build.
ElementCode GetElementType(const XMLElement* element) {
    static const std::map<std::string, ElementCode> kCodes = {
        {"Seq", kSeq},         {"Oneof", kOneof}, {"Opt", kOpt},     {"Phrase", kPhrase},
        {"Rule", kRule},       {"RuleRef", kRuleRef}, {"SubRule", kSubRule}, {"Loop", kLoop},
        {"OptLoop", kOptLoop}, {"SP", kSp},        {"Return", kReturn}, {"SubReturn", kSubReturn},
        {"Word", kWord}};
    const auto found = kCodes.find(element->Name());
    return found == kCodes.end() ? kUnknown : found->second;
}

}  // namespace

// Only type values 0 to 8 index the table; larger values give an empty name.
const char* WordNodeTypeName(uint32_t type) {
    static const char* const kNames[] = {"ENTER", "EXIT", "Char", "WORD", "WORDLH", "Return", "ATTR", "SR", "CW"};
    return type < 9 ? kNames[type] : "";
}

CXML2WordNet::CXML2WordNet() = default;
CXML2WordNet::~CXML2WordNet() = default;

bool CXML2WordNet::XML2WordNetInit(const std::string& xmlPath, const std::string& netPath) {
    // Paths are replaced only when both are given; otherwise the earlier ones stay.
    if (!xmlPath.empty() && !netPath.empty()) {
        xmlPath_ = xmlPath;
        netPath_ = netPath;
    }
    document_ = std::make_unique<tinyxml2::XMLDocument>();
    loaded_ = false;
    return true;
}

// Order matters: GetWordlist fills wordIndex_, which SaveNet looks up with at() for every node
// that has text.
bool CXML2WordNet::XML2WordNet() {
    if (!CreateWordNet()) return false;
    GetWordlist();
    return SaveNet();
}

CWordNet* CXML2WordNet::NewNet() {
    nets_.push_back(std::make_unique<CWordNet>());
    return nets_.back().get();
}

void CXML2WordNet::Link(CNode* from, CNode* to, float weight) {
    from->AddNode(to, weight);
    ++edges_;
}

// tooLarge_ latches the first failure, so later calls fail at once with no second message. States
// are checked including the nodes about to be made; for example, a 1000-state bound with 990 nodes
// and growth 20 fails before any copy starts. Edges are checked against the count already made.
bool CXML2WordNet::WithinLimits(size_t growth) {
    if (tooLarge_) return false;
    const NetworkLimits& limits = CurrentNetworkLimits();
    const char* what = nullptr;
    size_t bound = 0;
    if (nodes_.size() + growth > limits.states) {
        what = "states (ZEL_MAX_NET_STATES)";
        bound = limits.states;
    } else if (edges_ > limits.edges) {
        what = "edges (ZEL_MAX_NET_EDGES)";
        bound = limits.edges;
    }
    if (!what) return true;
    tooLarge_ = true;
    Report("Error: network " + qz::Utf8OfGbk(networkName_) + " is too large: more than " + std::to_string(bound) +
           " " + what + "; a sub-rule is copied at each use");
    return false;
}

// A node's number is its index in nodes_, which the file and the dump use to name edge targets.
// Texts holding a '$' also enter dollarNodes_.
CNode* CXML2WordNet::NewNode(CNode::Type type, const std::string* text) {
    auto node = std::make_unique<CNode>();
    node->type = type;
    if (text) {
        node->hasText = true;
        node->text = *text;
        if (Has(*text, '$')) dollarNodes_.push_back(node.get());
    }
    node->number = static_cast<int>(nodes_.size());
    nodes_.push_back(std::move(node));
    return nodes_.back().get();
}

CWordNet* CXML2WordNet::Single(CNode* node) {
    CWordNet* net = NewNet();
    net->heads.push_back(node);
    net->tails.push_back(node);
    return net;
}

bool CXML2WordNet::InitWordNet() {
    start_ = NewNode(CNode::ENTER, nullptr);
    end_ = NewNode(CNode::EXIT, nullptr);
    return true;
}

CWordNet* CXML2WordNet::Word(tinyxml2::XMLElement* element) {
    std::string word;
    return ElementWord(element, word) ? Single(NewNode(CNode::WORD, &word)) : nullptr;
}

CWordNet* CXML2WordNet::Sp() {
    const std::string text = "SR";
    return Single(NewNode(CNode::SR, &text));
}

// When the document has no root element, only start and end exist. GrammarLib is built first so
// that the Grammar's RuleRefs find their sub-rules in subRules_.
bool CXML2WordNet::CreateWordNet() {
    if (!LoadDocument() || !InitWordNet()) return false;
    XMLElement* root = document_->FirstChildElement();
    if (!root) return true;
    if (XMLElement* library = root->FirstChildElement("GrammarLib")) {
        if (!CreateGrammarLibNet(library)) return false;
    }
    if (XMLElement* grammar = root->FirstChildElement("Grammar")) return CreateGrammarNet(grammar);
    return true;
}

bool CXML2WordNet::CreateGrammarLibNet(XMLElement* library) {
    // A sub-rule is registered only after its own network is built, so a RuleRef can name only an
    // earlier sub-rule. A SubRule without a Name fails the build.
    for (XMLElement* rule = library->FirstChildElement("SubRule"); rule; rule = rule->NextSiblingElement("SubRule")) {
        const char* name = rule->Attribute("Name");
        if (!name || !CreateRuleNet(rule)) return false;
        const auto built = elementNets_.find(rule);
        if (built != elementNets_.end()) subRules_[name] = built->second;
    }
    return true;
}

bool CXML2WordNet::CreateGrammarNet(XMLElement* grammar) {
    std::vector<CWordNet*> rules;
    for (XMLElement* rule = grammar->FirstChildElement("Rule"); rule; rule = rule->NextSiblingElement("Rule")) {
        if (!CreateRuleNet(rule)) return false;
        const auto built = elementNets_.find(rule);
        if (built == elementNets_.end()) {
            Report("GoToError: Rule <" + ElementText(rule) + "> is not created correctly.");
            return false;
        }
        rules.push_back(built->second);
    }
    if (rules.empty()) return true;
    CWordNet* net = Oneof(rules);
    for (CNode* head : net->heads) Link(start_, head, 0.0f);
    for (CNode* tail : net->tails) Link(tail, end_, 1.0f);
    // With no rules, start and end stay unlinked. This final check covers the edges just added to
    // start and end.
    return WithinLimits();
}

bool CXML2WordNet::CreateRuleNet(XMLElement* element) {
    std::vector<CWordNet*> children;
    // Children are built first, so a Rule's Phrases bind variables before its SubReturn reads
    // them. Children already in elementNets_ are reused rather than rebuilt.
    for (XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (!elementNets_.count(child) && !CreateRuleNet(child)) return false;
        // A child that made no network (an unknown element) adds nothing.
        const auto built = elementNets_.find(child);
        if (built != elementNets_.end()) children.push_back(built->second);
    }
    CWordNet* net = nullptr;
    switch (GetElementType(element)) {
        case kSeq: net = Seq(children, "Seq"); break;
        case kReturn: net = Seq(children, "Seq"); break;
        case kOneof:
            if (children.empty()) {
                Report("GoToError: <Oneof></Oneof> can not have 0 child!");
                return false;
            }
            net = Oneof(children);
            break;
        case kOpt:
            net = Seq(children, "Opt");
            // end_ among the heads marks the optional part as skippable; Seq reads this to link
            // around it.
            if (net) net->heads.push_back(end_);
            break;
        case kLoop: net = Loop(children); break;
        case kRule:
            net = Seq(children, "Seq");
            // Var bindings last for one Rule only. They are cleared after the rule's children have
            // used them.
            variables_.clear();
            break;
        case kSubRule:
            net = Seq(children, "Seq");
            if (net) SetSubRuleInstantID(net);
            break;
        case kPhrase: net = Phrase(element); break;
        case kRuleRef: net = RuleRef(element); break;
        case kSubReturn: net = SubReturn(element); break;
        case kWord:
            net = Word(element);
            if (!net) return false;
            break;
        case kSp: net = Sp(); break;
        // These leave no entry in elementNets_, so the parent's child loop skips them.
        case kOptLoop: return true;
        case kUnknown:
            Report("GoToError: Wrong element type:" + ElementText(element) + ".");
            return true;
    }
    if (!net) return false;
    elementNets_[element] = net;
    return true;
}

// Chains children left to right, linking each running tail to the next child's heads. While the
// running heads still hold end_, the next child's heads join them. A skippable child keeps the old
// tails as tails. Example A, Opt(B), C: after B the tails are B's and A's, so both link into C,
// and C's tails end the sequence.
CWordNet* CXML2WordNet::Seq(const std::vector<CWordNet*>& children, const char* element) {
    if (children.empty()) {
        Report(std::string("GoToError: <") + element + "></" + element + "> can not have 0 child!");
        return nullptr;
    }
    CWordNet* net = NewNet();
    net->heads = children[0]->heads;
    net->tails = children[0]->tails;
    for (size_t i = 1; i < children.size(); ++i) {
        const CWordNet* child = children[i];
        const auto endInHeads = std::find(net->heads.begin(), net->heads.end(), end_);
        if (endInHeads != net->heads.end()) {
            net->heads.erase(endInHeads);
            net->heads.insert(net->heads.end(), child->heads.begin(), child->heads.end());
        }
        std::vector<CNode*> childTails = child->tails;
        const bool childSkippable = std::find(child->heads.begin(), child->heads.end(), end_) != child->heads.end();
        if (childSkippable) childTails.insert(childTails.end(), net->tails.begin(), net->tails.end());
        for (CNode* tail : net->tails) {
            for (CNode* head : child->heads) {
                if (head != end_) Link(tail, head, 0.0f);
            }
        }
        net->tails = childTails;
        if (!WithinLimits()) return nullptr;
    }
    return net;
}

// Concatenates the children's head and tail lists and makes no node or edge. Empty child lists are
// turned away by both callers.
CWordNet* CXML2WordNet::Oneof(const std::vector<CWordNet*>& children) {
    CWordNet* net = NewNet();
    for (const CWordNet* child : children) {
        net->heads.insert(net->heads.end(), child->heads.begin(), child->heads.end());
        net->tails.insert(net->tails.end(), child->tails.begin(), child->tails.end());
    }
    return net;
}

// The extra edges from the last child's tails back to the first child's heads let the body repeat.
// A skippable first child adds no edge to end_.
CWordNet* CXML2WordNet::Loop(const std::vector<CWordNet*>& children) {
    CWordNet* net = Seq(children, "Loop");
    if (!net) return nullptr;
    for (CNode* tail : children.back()->tails) {
        for (CNode* head : children.front()->heads) {
            if (head != end_) Link(tail, head, 0.0f);
        }
    }
    return WithinLimits() ? net : nullptr;
}

// Each Phrase takes the next even instance number; with instanceCounter_ at 3 it gets 8. A Var
// adds that number to the variable's set, so one variable used on several Phrases collects several
// numbers.
CWordNet* CXML2WordNet::Phrase(XMLElement* element) {
    std::string written;
    if (!ElementWord(element, written)) return nullptr;
    std::string text;
    const CNode::Type type = ClassifyUnit(written, text);
    CNode* node = NewNode(type, &text);
    node->instance = 2 * instanceCounter_ + 2;
    ++instanceCounter_;
    const std::string variable = Attribute(element, "Var");
    if (!variable.empty()) variables_[variable].insert(node->instance);
    return Single(node);
}

// Only GrammarLib sub-rules are found. The copy gets fresh instance numbers, and the Var binds its
// first head's number.
CWordNet* CXML2WordNet::RuleRef(XMLElement* element) {
    const char* name = element->Attribute("Name");
    if (!name) {
        Report("GoToError: RuleRef element must have Name!");
        return nullptr;
    }
    const auto found = subRules_.find(name);
    if (found == subRules_.end()) {
        Report(std::string("GoToError: No sub rule named ") + name + ".");
        return nullptr;
    }
    CWordNet* copy = GenRuleRefWordNet(found->second);
    if (!copy) return nullptr;
    SetSubRuleInstantID(copy);
    referenced_.insert(name);
    const std::string variable = Attribute(element, "Var");
    if (!variable.empty() && !copy->heads.empty()) variables_[variable].insert(copy->heads[0]->instance);
    return copy;
}

// Depth-first walk from the heads over next edges, taking each node once. end_ is included when
// reachable. The result is cached per network.
const std::vector<CNode*>& CXML2WordNet::GetAllNode(CWordNet* net) {
    const auto cached = nodeSetCache_.find(net);
    if (cached != nodeSetCache_.end()) return cached->second;
    std::set<CNode*> seen;
    std::vector<CNode*> pending(net->heads.begin(), net->heads.end());
    std::vector<CNode*> all;
    while (!pending.empty()) {
        CNode* node = pending.back();
        pending.pop_back();
        if (!seen.insert(node).second) continue;
        all.push_back(node);
        pending.insert(pending.end(), node->next.begin(), node->next.end());
    }
    // Copies are numbered in the template's order, so that a network compiles
    // to the same bytes every time.
    std::sort(all.begin(), all.end(), [](const CNode* a, const CNode* b) { return a->number < b->number; });
    return nodeSetCache_[net] = std::move(all);
}

// Makes a fresh node for each template node except end_, which maps to itself. It then copies
// every edge whose target is in the map, with its weight. Templates are marked instantiated_ so
// that SaveNet writes them as placeholders. Copies take type and text but not instance, which
// RuleRef sets next.
CWordNet* CXML2WordNet::GenRuleRefWordNet(CWordNet* source) {
    const std::vector<CNode*> members = GetAllNode(source);
    if (!WithinLimits(members.size())) return nullptr;
    std::unordered_map<CNode*, CNode*> copies;
    copies[end_] = end_;
    for (CNode* node : members) {
        if (node == end_) continue;
        CNode* copy = NewNode(node->type, node->hasText ? &node->text : nullptr);
        copies[node] = copy;
        instantiated_.insert(node);
    }
    for (CNode* node : members) {
        if (node == end_) continue;
        CNode* copy = copies[node];
        for (size_t i = 0; i < node->next.size(); ++i) {
            const auto target = copies.find(node->next[i]);
            if (target != copies.end()) Link(copy, target->second, node->weights[i]);
        }
        if (!WithinLimits()) return nullptr;
    }
    CWordNet* net = NewNet();
    for (CNode* head : source->heads) net->heads.push_back(copies.count(head) ? copies[head] : head);
    for (CNode* tail : source->tails) net->tails.push_back(copies.count(tail) ? copies[tail] : tail);
    return net;
}

// One counter value k serves the whole fragment: heads get 2k+1 and tails 2k+2, and end_ is
// untouched. With k=5, heads get 11 and tails 12. A node that is both head and tail ends with 12,
// because tails are written last.
void CXML2WordNet::SetSubRuleInstantID(CWordNet* net) {
    const int k = instanceCounter_;
    for (CNode* head : net->heads) {
        if (head != end_) head->instance = 2 * k + 1;
    }
    for (CNode* tail : net->tails) tail->instance = 2 * k + 2;
    ++instanceCounter_;
}

// Replaces each one-byte '$' variable with '$' and its bound instance numbers in ascending order,
// joined by '@'; a variable bound to {4, 8} becomes "$4@8". The name, taken from the '$' up to
// VariableNameEnd, must be a key of variables_, or the call fails and out is left unchanged. A
// non-empty attribute is appended after '/'.
bool CXML2WordNet::TransformVal_Att(const std::string& attribute, const std::string& value, std::string& out) const {
    std::string result;
    for (size_t at = 0; at < value.size();) {
        const size_t step = CharAt(value, at);
        if (!(step == 1 && value[at] == '$')) {
            result.append(value, at, step);
            at += step;
            continue;
        }
        size_t end = VariableNameEnd(value, at);
        const auto bound = variables_.find(value.substr(at, end - at));
        if (bound == variables_.end()) return false;
        result += '$';
        bool first = true;
        for (int instance : bound->second) {
            if (!first) result += '@';
            result += std::to_string(instance);
            first = false;
        }
        // The byte after a name is copied without being examined, so it never starts another
        // variable.
        if (end < value.size()) result += value[end++];
        at = end;
    }
    if (!attribute.empty()) result += "/" + attribute;
    out = result;
    return true;
}

// The Return node's text is the transformed value. Then every node in dollarNodes_, earlier rules'
// included, goes through the same substitution. A node keeps its text when any of its variables is
// unbound or the result is empty.
CWordNet* CXML2WordNet::SubReturn(XMLElement* element) {
    const char* value = element->Attribute("Value");
    if (!value) {
        Report("GoToError not return value in SubReturn.");
        return nullptr;
    }
    std::string text;
    if (!TransformVal_Att(Attribute(element, "Attribute"), value, text)) {
        Report("GoToError Transform Attribute/Value when calling SubReturn.");
        return nullptr;
    }
    CWordNet* net = Single(NewNode(CNode::Return, &text));
    for (CNode* node : dollarNodes_) {
        std::string substituted;
        if (TransformVal_Att("", node->text, substituted) && !substituted.empty()) node->text = substituted;
    }
    return net;
}

// Words are numbered by first appearance in node order. Repeated texts and later calls add
// nothing, so an index never changes.
void CXML2WordNet::GetWordlist() {
    for (const auto& node : nodes_) {
        if (!node->hasText) continue;
        if (wordIndex_.emplace(node->text, static_cast<uint32_t>(words_.size())).second) words_.push_back(node->text);
    }
}

}  // namespace zel
