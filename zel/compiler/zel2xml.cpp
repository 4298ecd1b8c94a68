/*
 * Converts rule text into the XML grammar. ZEL2XML checks the source and refines it into a
 * ".refined" file beside it. readLibName collects the sub-rule names from that file, so that a
 * body phrase naming one becomes a RuleRef. Each rule or sub-rule line is then converted in turn.
 * The body scan walks the text one character at a time, using CharAt's step for multi-byte
 * characters. It gathers phrase, weight and variable text into fields and writes elements when
 * blanks and closers arrive. tags_ holds the end-tag names of open elements, and groupStatus_
 * records whether a quantifier preceded each open group.
 */
#include "zel/compiler/zel2xml.h"

#include "zel/compiler/compiler_messages.h"
#include "zel/compiler/compiler_text.h"

namespace zel {

namespace {

bool IsQuantifier(char c) { return c == '*' || c == '+' || c == '?'; }

// A zero-or-more part: Opt around Loop, both tags on one line.
const char kOptLoopBegin[] = "Opt><Loop";
// This is pushed as one tag name, so a single xmlTagEnd writes "</Loop></Opt>" and closes both
// elements that "<Opt><Loop>" opened.
const char kOptLoopEnd[] = "Loop></Opt";

}  // namespace

void CZEL2XML::fail(const std::string& text) {
    message_ = text;
    CompilerError(text);
}

std::string CZEL2XML::processXMLSpecialTag(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t step = CharAt(text, at);
        // Only one-byte characters are escaped; a multi-byte character is copied whole, so none of
        // its bytes is read as a special character.
        if (step == 1) {
            switch (text[at]) {
                case '"': out += "&quot;"; break;
                case '&': out += "&amp;"; break;
                case '\'': out += "&apos;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                default: out += text[at]; break;
            }
        } else {
            out.append(text, at, step);
        }
        at += step;
    }
    return out;
}

void CZEL2XML::filterComment(std::string& line) {
    bool afterBackslash = false;
    for (size_t at = 0; at < line.size();) {
        const size_t step = CharAt(line, at);
        if (step == 1 && line[at] == '#' && at > 0 && !afterBackslash) {
            line.resize(at);
            return;
        }
        // The flag covers only the character directly before, so "\#" keeps its '#', while "a #"
        // is cut to "a ".
        afterBackslash = step == 1 && line[at] == '\\';
        at += step;
    }
}

bool CZEL2XML::isWord(std::string& text) {
    if (!StartsWith(text, "_W_")) return false;
    text = text.substr(3, 199);
    return true;
}

std::string CZEL2XML::getZELRuleBody(const std::string& line) {
    const size_t blank = line.find(' ');
    // The body keeps its leading blank. The scan then flushes an empty phrase first, which writes
    // nothing.
    return blank == std::string::npos ? std::string() : line.substr(blank);
}

const std::string& CZEL2XML::Set(std::string& field, const char* text) {
    if (text) field = std::string(text).substr(0, 255);
    return field;
}

bool CZEL2XML::popTagStatusStack() {
    if (groupStatus_.empty()) return false;
    const bool quantified = groupStatus_.back();
    groupStatus_.pop_back();
    return quantified;
}

void CZEL2XML::resetVars() {
    quantifiers_ = weights_ = sequenceDepth_ = 0;
    inVariable_ = false;
    phrase_.clear();
    weight_.clear();
    variable_.clear();
}

void CZEL2XML::xmlTagBegin(std::string& out, const std::string& tag) {
    printTab(out, depth_);
    out += "<" + tag + ">\n";
    ++depth_;
}

bool CZEL2XML::popTag(std::string& name) {
    // Outside a body bodyFloor_ is 0, so any open element may be closed.
    if (tags_.size() <= bodyFloor_) return false;
    name = tags_.back();
    tags_.pop_back();
    return true;
}

bool CZEL2XML::xmlTagEnd(std::string& out) {
    std::string name;
    if (!popTag(name)) {
        fail("Error: tag num does not match!\n");
        return false;
    }
    --depth_;
    printTab(out, depth_);
    out += "</" + name + ">\n";
    return true;
}

void CZEL2XML::xmlTagWrite(std::string& out, const std::string& text) {
    printTab(out, depth_);
    out += "<" + text + "/>\n";
}

bool CZEL2XML::readLibName(const std::string& path) {
    std::string text;
    if (!ReadTextFile(path, text)) {
        fail(FormatMessage("Error:Cannot open file %s\n", path));
        return false;
    }
    for (const std::string& line : SplitLines(text)) {
        std::string name;
        if (isRule(line) || !isSubRule(line) || !getZELRuleName(line, name)) continue;
        if (!addToSubRuleLib(name)) {
            fail(FormatMessage("Error: SubRule Name conflict with another Rule/SubRule: %s\n", name));
            return false;
        }
    }
    return true;
}

bool CZEL2XML::printXMLPhrase(std::string& out) {
    phrase_ = processXMLSpecialTag(phrase_);
    variable_ = processXMLSpecialTag(variable_);
    if (isRecursion(phrase_, ruleName_)) {
        fail(FormatMessage("Error: Cannot support a direct recursion in Rule/SubRule:%s\n", ruleName_));
        return false;
    }
    if (!phrase_.empty()) {
        const char* element = "Phrase";
        std::string name = phrase_;
        // A sub-rule name wins over the "_W_" prefix. For example, "_W_go" that is not a sub-rule
        // becomes Word Name="go", and any other phrase stays a Phrase.
        if (inSubRuleLib(phrase_)) {
            element = "RuleRef";
        } else if (isWord(name)) {
            element = "Word";
        }
        std::string text = std::string(element) + " Name=\"" + name + "\" ";
        if (!weight_.empty()) {
            text += "Weight=\"" + weight_ + "\" ";
            // Consuming the weight ends weight collection, so the next characters go to the phrase
            // or variable again.
            --weights_;
        }
        if (!variable_.empty()) {
            // For example, ":$x" gives Var="$x", because the ':' case switches to the variable and
            // '$' is then collected into it. A variable not starting with '$' becomes an
            // Attribute.
            text += (variable_[0] == '$' ? "Var" : "Attribute") + std::string("=\"") + variable_ + "\" ";
            inVariable_ = false;
        }
        phrase_.clear();
        weight_.clear();
        variable_.clear();
        xmlTagWrite(out, text);
    } else if (!weight_.empty()) {
        --weights_;
        inVariable_ = false;
        weight_.clear();
        variable_.clear();
    }
    // Each phrase that follows a quantifier counts once here. For example, "?ab " writes <Opt>,
    // counts 'a' (p is '?'), and at the blank writes the Phrase and then </Opt>.
    if (quantifiers_ > 0) {
        --quantifiers_;
        return xmlTagEnd(out);
    }
    return true;
}

void CZEL2XML::processReturn(std::string& out, const std::string& body, size_t& at) {
    std::string text;
    bool afterBackslash = false;
    // This skips the '{'. The loop stops on the '}', which the caller's scan then steps past and
    // ignores.
    ++at;
    while (at < body.size() && body[at] != '}') {
        const size_t step = CharAt(body, at);
        // Unescaped double quotes are dropped and backslashes are kept, so {"x"} returns x.
        if (!(step == 1 && body[at] == '"' && !afterBackslash)) text.append(body, at, step);
        afterBackslash = step == 1 && body[at] == '\\';
        at += step;
    }
    if (text.empty()) return;
    xmlTagBegin(out, "Return");
    // Return is pushed so that xmlTagEnd can close it above the body's floor.
    pushTag("Return");
    xmlTagWrite(out, "SubReturn Value=\"" + processXMLSpecialTag(text) + "\"");
    xmlTagEnd(out);
}

bool CZEL2XML::convZELRuleBody2WCL(std::string& out, std::string body, const std::string& name) {
    ruleName_ = name;
    // The added blank flushes the body's last phrase.
    body += ' ';
    bool firstGroupSeen = false;
    // p is the previous character. It starts as a blank so that the first character never counts
    // as following a quantifier.
    char p = ' ';
    bool ok = true;
    for (size_t at = 0; at < body.size() && ok;) {
        const size_t step = CharAt(body, at);
        const char c = body[at];
        std::string* target = weights_ > 0 ? &weight_ : inVariable_ ? &variable_ : &phrase_;
        if (step == 2) {
            if (IsQuantifier(p)) ++quantifiers_;
            target->append(body, at, 2);
            // p takes the second byte, so a quantifier counts only when it directly precedes a
            // character.
            p = body[at + 1];
            at += 2;
            continue;
        }
        switch (c) {
            case ' ':
            case '\t': ok = printXMLPhrase(out); break;
            case '\n':
            case '}': break;
            case '(':
                pushTagStatusStack(IsQuantifier(p));
                // The first '(' opens no Seq and its ')' closes nothing, so "(a b)" puts both
                // phrases directly under the rule. A '[' also counts as the first group.
                if (firstGroupSeen) {
                    ++sequenceDepth_;
                    xmlTagBegin(out, "Seq");
                    pushTag("Seq");
                } else {
                    firstGroupSeen = true;
                }
                break;
            case ')':
                ok = printXMLPhrase(out);
                if (ok && sequenceDepth_ > 0) {
                    ok = xmlTagEnd(out);
                    --sequenceDepth_;
                    // A quantifier before the group opened its Opt or Loop before the group, so it
                    // is closed after the group.
                    const bool quantified = popTagStatusStack();
                    if (ok && quantified) ok = xmlTagEnd(out);
                }
                break;
            case '[':
                pushTagStatusStack(IsQuantifier(p));
                firstGroupSeen = true;
                xmlTagBegin(out, "Oneof");
                pushTag("Oneof");
                break;
            case ']': {
                ok = printXMLPhrase(out) && xmlTagEnd(out);
                // The status is popped even when closing failed, which keeps the stack in step
                // with the groups.
                const bool quantified = popTagStatusStack();
                if (ok && quantified) ok = xmlTagEnd(out);
                break;
            }
            case '*':
                xmlTagBegin(out, kOptLoopBegin);
                pushTag(kOptLoopEnd);
                break;
            case '+':
                xmlTagBegin(out, "Loop");
                pushTag("Loop");
                break;
            case '?':
                xmlTagBegin(out, "Opt");
                pushTag("Opt");
                break;
            // processReturn leaves at on the '}', and the step below moves past it.
            case '{': processReturn(out, body, at); break;
            case '~':
                inVariable_ = false;
                // Clearing inVariable_ keeps the weight text out of the variable.
                ++weights_;
                weight_.clear();
                break;
            case ':':
                // Only a ':' followed by '$' starts a variable; any other ':' stays in the phrase.
                if (at + 1 < body.size() && body[at + 1] == '$') {
                    inVariable_ = true;
                } else {
                    phrase_.push_back(':');
                }
                break;
            case '\\':
                if (at + 1 < body.size()) {
                    const size_t next = CharAt(body, at + 1);
                    phrase_.append(body, at + 1, next);
                    at += next;
                }
                // The escaped character joins the phrase literally. p is not a quantifier, so
                // "\*a" gives the phrase "*a" with no Opt or Loop and no count.
                p = 'S';
                at += 1;
                continue;
            default:
                if (IsQuantifier(p)) ++quantifiers_;
                target->push_back(c);
                break;
        }
        p = body[at];
        at += 1;
    }
    ruleName_.clear();
    return ok;
}

bool CZEL2XML::convertLine(const std::string& line, const char* element, size_t nameStart, std::string& out) {
    const size_t blank = line.find(' ');
    // A line without a blank writes no element and still succeeds.
    if (blank == std::string::npos) return true;
    // Rule names skip the line's first character (nameStart 1), while sub-rule names start at 0.
    const std::string name = line.substr(nameStart, blank - nameStart);
    xmlTagBegin(out, std::string(element) + " Name=\"" + name + "\"");
    pushTag(element);
    resetVars();
    // The floor is set after the rule element is pushed, so no closer in the body can end it.
    bodyFloor_ = tags_.size();
    bool ok = convZELRuleBody2WCL(out, getZELRuleBody(line), name);
    // A body whose groups or quantifiers do not close would end the wrong
    // elements; it fails instead.
    if (ok && tags_.size() != bodyFloor_) {
        fail("Error: tag num does not match!\n");
        ok = false;
    }
    // The floor is reset before the rule element is closed, or popTag would refuse to close it.
    bodyFloor_ = 0;
    return ok && xmlTagEnd(out);
}

bool CZEL2XML::convertZELRule2WCL(const std::string& line, std::string& out) {
    return convertLine(line, "Rule", 1, out);
}

bool CZEL2XML::convertZELSubRule2WCL(const std::string& line, std::string& out) {
    return convertLine(line, "SubRule", 0, out);
}

bool CZEL2XML::ZEL2XML(const std::string& source, const std::string& output) {
    if (!checkZELGrammarFile(source)) return false;
    const std::string refined = source + ".refined";
    if (!refineZEL(source, refined)) return false;
    if (!readLibName(refined)) return false;
    std::string target = output;
    if (target.empty()) {
        // The first '.' in the whole path is used, so "g.v2.zel" gives "g.wcl.xml".
        const size_t dot = source.find('.');
        if (dot == std::string::npos) return false;
        target = source.substr(0, dot) + ".wcl.xml";
    }
    std::string text;
    if (!ReadTextFile(refined, text)) {
        fail("Error:ZEL2XML():Cannot open file " + source + " or " + target + "\n");
        return false;
    }
    // Stacks left by an earlier conversion are cleared so its tags cannot close this document's
    // elements.
    clearTagStack();
    clearTagStatusStack();
    depth_ = 0;
    std::string out = "<?xml version=\"" + version_ + "\" encoding=\"" + encoding_ + "\"?>\n";
    xmlTagBegin(out, rootName_);
    pushTag(rootName_);
    bool grammarOpen = false;
    bool libraryOpen = false;
    bool ok = true;
    for (std::string line : SplitLines(text)) {
        filterComment(line);
        if (isRule(line)) {
            // A rule line ends an open GrammarLib before the rules' Grammar element is opened.
            if (libraryOpen) xmlTagEnd(out);
            if (!grammarOpen) {
                xmlTagBegin(out, "Grammar");
                pushTag("Grammar");
            }
            if (!(ok = convertZELRule2WCL(line, out))) break;
            libraryOpen = false;
            grammarOpen = true;
        } else if (isSubRule(line)) {
            if (!libraryOpen) {
                xmlTagBegin(out, "GrammarLib");
                pushTag("GrammarLib");
            }
            if (!(ok = convertZELSubRule2WCL(line, out))) break;
            const bool grammarWasOpen = grammarOpen;
            grammarOpen = false;
            libraryOpen = true;
            if (grammarWasOpen) xmlTagEnd(out);
        }
    }
    // A failed conversion leaves its elements unclosed in the written file.
    if (ok) {
        if (grammarOpen) xmlTagEnd(out);
        if (libraryOpen) xmlTagEnd(out);
        xmlTagEnd(out);
    }
    // A failed conversion leaves what it wrote, and the refined file, to look at.
    if (!WriteTextFile(target, out)) {
        fail("Error:ZEL2XML():Cannot open file " + source + " or " + target + "\n");
        return false;
    }
    if (!ok) return false;
    // The refined file is removed only after a successful conversion.
    RemoveIntermediate(refined);
    message_ = source + " converted successfully,result saved in " + target + "\n";
    return true;
}

bool Regular2XML(const std::string& source, const std::string& output) {
    CZEL2XML converter;
    return converter.ZEL2XML(source, output);
}

}  // namespace zel
