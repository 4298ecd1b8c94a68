// Conversion of a rule text into the XML grammar that the word-network builder
// reads: sub-rules under GrammarLib, rules under Grammar, bodies as nested
// Seq, Oneof, Opt, Loop, Phrase, Word, RuleRef and Return elements.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "zel/compiler/conv_pub.h"

namespace zel {

class CZEL2XML : public CConvPub {
public:
    // Checks and refines source, then writes the XML grammar to output (the
    // source up to its first '.' followed by ".wcl.xml" when output is empty).
    bool ZEL2XML(const std::string& source, const std::string& output = "");

    bool readLibName(const std::string& path);
    bool convertZELRule2WCL(const std::string& line, std::string& out);
    bool convertZELSubRule2WCL(const std::string& line, std::string& out);

    // The five XML entity escapes.
    static std::string processXMLSpecialTag(const std::string& text);
    // Cuts line at the first '#' that is neither its first character nor
    // directly after a backslash.
    static void filterComment(std::string& line);
    // True when text begins "_W_", which is then taken off (at most 199
    // bytes after it are kept).
    static bool isWord(std::string& text);
    // A phrase that names the rule it stands in (a non-empty name).
    static bool isRecursion(const std::string& text, const std::string& name) { return !name.empty() && text == name; }
    // The text of a rule line from its first blank on; empty without one.
    static std::string getZELRuleBody(const std::string& line);
    static void printTab(std::string& out, int n) { out.append(n > 0 ? static_cast<size_t>(n) : 0, '\t'); }

    bool inSubRuleLib(const std::string& name) const { return subRuleNames_.count(name) != 0; }
    // False when the name is there already.
    bool addToSubRuleLib(const std::string& name) { return subRuleNames_.insert(name).second; }
    // Rule names are never collected: a rule may share its name with
    // nothing that the conversion looks up.
    bool addToRuleLib(const std::string&) { return true; }
    bool inRuleLib(const std::string&) const { return false; }
    // Include lines are replaced by their files before the conversion.
    bool convertZELInclude2WCL(const std::string&, std::string&) { return true; }

    // The document's XML version, encoding and root element name, and its
    // language (written nowhere). A setter keeps at most 255 bytes of a
    // text that is not null and returns the field.
    const std::string& getXMLVer() const { return version_; }
    const std::string& setXMLVer(const char* text) { return Set(version_, text); }
    const std::string& getXMLEncoding() const { return encoding_; }
    const std::string& setXMLEncoding(const char* text) { return Set(encoding_, text); }
    const std::string& getWCLName() const { return rootName_; }
    const std::string& setWCLName(const char* text) { return Set(rootName_, text); }
    const std::string& getLanguage() const { return language_; }
    const std::string& setLanguage(const char* text) { return Set(language_, text); }

    // The group status stack: whether a quantifier stood directly before
    // each open group; popping an empty stack gives false.
    void pushTagStatusStack(bool quantified) { groupStatus_.push_back(quantified); }
    bool popTagStatusStack();
    void clearTagStack() { tags_.clear(); }
    void clearTagStatusStack() { groupStatus_.clear(); }

private:
    static const std::string& Set(std::string& field, const char* text);
    // The innermost open element's end-tag name; false when none is open
    // above the body's floor.
    bool popTag(std::string& name);
    // Empties the work area of a body scan.
    void resetVars();
    bool convertLine(const std::string& line, const char* element, size_t nameStart, std::string& out);
    bool convZELRuleBody2WCL(std::string& out, std::string body, const std::string& name);
    bool printXMLPhrase(std::string& out);
    void processReturn(std::string& out, const std::string& body, size_t& at);

    void xmlTagBegin(std::string& out, const std::string& tag);
    bool xmlTagEnd(std::string& out);
    void xmlTagWrite(std::string& out, const std::string& text);
    void pushTag(const std::string& name) { tags_.push_back(name); }
    void fail(const std::string& text);

    int depth_ = 0;
    std::unordered_set<std::string> subRuleNames_;
    std::vector<std::string> tags_;
    std::vector<bool> groupStatus_;
    // Work area of one body scan.
    int quantifiers_ = 0;
    int weights_ = 0;
    int sequenceDepth_ = 0;
    bool inVariable_ = false;
    // Open elements when the body scan began: a closer in the body may not
    // end any of them.
    size_t bodyFloor_ = 0;
    std::string phrase_;
    std::string weight_;
    std::string variable_;
    std::string ruleName_;
    std::string version_ = "1.0";
    std::string encoding_ = "GB2312";
    std::string rootName_ = "WCL";
    std::string language_ = "English";
};

// The entry of the word-network builder: source to XML grammar.
bool Regular2XML(const std::string& source, const std::string& output);

}  // namespace zel
