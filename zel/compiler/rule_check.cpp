/*
 * Checks a network's rule lines with a fresh RuleChecker for each call of CheckRuleLines. A first
 * pass collects every sub-rule name with its line. A second pass reads each line as action text, a
 * sub-rule line or a rule pattern, and stops at the first failure. Pattern lines are split into
 * items at spaces and brackets, and a stack of open brackets, the bound variables and the finished
 * sub-rules carry over from line to line; action lines are checked against those variables. After
 * the lines, likely misspelt condition keys are warned of, and a block, sub-rule or bracket left
 * open becomes the error.
 */
#include "zel/compiler/rule_check.h"

#include <algorithm>
#include <map>
#include <set>

#include "common/text/gbk_utf8.h"
#include "zel/compiler/compiler_limits.h"
#include "zel/compiler/compiler_text.h"
#include "zel/compiler/misspelt_keys.h"
#include "zel/rules/format/table_names.h"

namespace zel {

namespace {

// Compared against the whole line text, so an opener or closer must stand alone on its line.
bool IsBlockOpener(const std::string& line) { return line == "{" || line == "{{" || line == "<"; }
bool IsBlockCloser(const std::string& line) { return line == "}" || line == "}}" || line == ">"; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Letters and digits, beginning with a letter: how a sub-rule's name is
// written, and no unit's text (units are matched in full-width characters).
bool IsAsciiName(const std::string& item) {
    if (item.empty() || !IsAsciiLetter(item[0])) return false;
    for (char c : item) {
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c)) return false;
    }
    return true;
}

// At least two characters and no lower-case ASCII letter: "NP" and "A1" pass, "N" and "Np" do not.
bool IsUpperName(const std::string& item) {
    if (item.size() < 2) return false;
    for (char c : item) {
        if (c >= 'a' && c <= 'z') return false;
    }
    return true;
}

// "Entry" followed by one or more digits only: "Entry3" passes, "Entry" and "Entry3a" do not.
bool IsEntryNumber(const std::string& item) {
    if (!StartsWith(item, "Entry") || item.size() == 5) return false;
    for (size_t i = 5; i < item.size(); ++i) {
        if (!IsAsciiDigit(item[i])) return false;
    }
    return true;
}

// An open pattern bracket and the line it opened on, for the messages.
struct Open {
    char bracket;
    int line;
};

// True when a Lua text ends inside a quoted text or a long bracket: a
// comment mark cut there was meant as part of the text.
bool EndsInsideString(const std::string& code) {
    char quote = 0;
    for (size_t at = 0; at < code.size(); at += CharAt(code, at)) {
        const char c = code[at];
        // The bytes of a double-byte character are skipped as a whole, so a trail byte equal to a
        // quote or a bracket is never taken for one.
        if (CharAt(code, at) != 1) continue;
        if (quote) {
            // An escape skips the next byte: at moves onto it and the loop's step moves past it,
            // so a backslashed quote does not end the text.
            if (c == '\\' && at + 1 < code.size()) {
                at += 1;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            // A long bracket is '[', any number of '=', then '['; its closer has as many '='. For
            // "[==[ a" the closer is "]==]", which is not found, so the text is still open. A lone
            // '[' is passed over.
            size_t level = at + 1;
            while (level < code.size() && code[level] == '=') ++level;
            if (level >= code.size() || code[level] != '[') continue;
            const std::string close = "]" + std::string(level - at - 1, '=') + "]";
            const size_t end = code.find(close, level + 1);
            if (end == std::string::npos) return true;
            // Lands on the closer's last byte so that the loop's step moves past it.
            at = end + close.size() - 1;
        }
    }
    return quote != 0;
}

// How to write a comment mark inside a text of an action.
std::string CutWarning(const std::string& mark) {
    std::string spelled;
    // Spells each byte as a backslash and its decimal value, which a Lua text reads as that byte:
    // "//" becomes \47\47.
    for (char c : mark) spelled += "\\" + std::to_string(static_cast<unsigned char>(c));
    return "the line is cut at `" + mark + "`, which stands inside a text (`" + mark +
           "` starts a comment here; write it in the text as " + spelled + ")";
}

class RuleChecker {
public:
    // file and network are kept by reference, so the checker must not outlive them.
    RuleChecker(const std::string& file, const std::string& network, RuleLinesFound* found)
        : file_(file), network_(network), found_(found) {}

    std::string Run(const std::vector<NumberedLine>& lines) {
        // Names are gathered first so that a sub-rule defined further down is known as one and is
        // reported as used too early rather than as unknown.
        for (const NumberedLine& line : lines) {
            if (StartsWith(line.text, "sub ")) subRules_.emplace(FirstWord(line.text.substr(4)), line.number);
        }
        for (const NumberedLine& line : lines) {
            line_ = line.number;
            cut_ = &line.cut;
            Line(line.text);
            // Stops at the first failure; misspelt keys are then not warned of and the checks for
            // open state below are skipped.
            if (!error_.empty()) return error_;
        }
        WarnOfMisspeltKeys(lines);
        // Only one open thing is reported, in this order, at the line where it was opened.
        if (inBlock_) {
            line_ = blockLine_;
            Fail("the action block is not closed (no line `}`)");
        } else if (inSub_) {
            line_ = subLine_;
            Fail("sub-rule " + subName_ + " is not closed (no line `)`)");
        } else if (!open_.empty()) {
            Unclosed();
        }
        return error_;
    }

private:
    static std::string FirstWord(const std::string& text) {
        const size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos) return "";
        const size_t end = text.find_first_of(" \t", start);
        return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }

    // The file's name is already as the system names it; the rule list's
    // own texts are GBK and are named in UTF-8, as every message is.
    std::string Where() const {
        return file_ + " line " + std::to_string(line_) + ": network " + qz::Utf8OfGbk(network_) + ": ";
    }

    void Fail(const std::string& what) {
        // Only the first mistake is kept; later Fail calls change nothing.
        if (error_.empty()) error_ = Where() + qz::Utf8OfGbk(what);
    }

    void Warn(const std::string& what) {
        // Warnings are gathered only when found was given.
        if (found_) found_->warnings.push_back(Where() + qz::Utf8OfGbk(what));
    }

    void Unclosed() {
        // Reports the innermost open bracket at the line it was opened on.
        line_ = open_.back().line;
        Fail(std::string("`") + open_.back().bracket + "` is not closed");
    }

    void Line(std::string line) {
        // Inside a block every line is action text, so sub, empty and // lines are not special
        // there; only a closer ends the block.
        if (inBlock_) {
            if (IsBlockCloser(line)) {
                inBlock_ = false;
                // An action sees only the variables bound since the previous block, so one rule's
                // bindings do not reach the next rule's action.
                variables_.clear();
            } else {
                const size_t comment = GbkFind(line, "//");
                if (comment != std::string::npos) line.resize(comment);
                // The reader's cut counts too: its first two bytes are its mark, "--" or the two
                // backslashes.
                if (comment != std::string::npos || !cut_->empty()) {
                    const std::string mark = comment != std::string::npos ? "//" : cut_->substr(0, 2);
                    if (EndsInsideString(line)) Warn(CutWarning(mark));
                }
                ActionLine(line);
                // Added to the block opened last; the stored text is the line after its "//" cut.
                if (found_) found_->actions.back().lines.push_back(NumberedLine{line_, line, ""});
            }
            return;
        }
        // A sub line only opens the sub-rule; its body comes on the following lines, and the
        // closing ")" line must match a "(" opened there, or it closes nothing.
        if (StartsWith(line, "sub ")) {
            inSub_ = true;
            subLine_ = line_;
            subName_ = FirstWord(line.substr(4));
            return;
        }
        if (line.empty() || StartsWith(line, "//")) return;
        if (inSub_) {
            PatternLine(line);
            // The ")" has already been matched by PatternLine; any bracket still open inside the
            // sub-rule is then reported.
            if (line == ")") {
                inSub_ = false;
                definedSubRules_.insert(subName_);
                if (!open_.empty()) Unclosed();
                // Bindings made inside a sub-rule stay known to every later action of the network.
                ruleVariables_.insert(variables_.begin(), variables_.end());
                variables_.clear();
            }
        } else if (IsBlockOpener(line)) {
            // An action block may not start while a pattern bracket is still open.
            if (!open_.empty()) return Unclosed();
            inBlock_ = true;
            blockLine_ = line_;
            if (found_) found_->actions.push_back(ActionBlock{line_, {}});
        } else if (IsBlockCloser(line)) {
            Fail("`" + line + "` closes no action block (is the line `{` missing?)");
        } else if (line[0] != '.' && line[0] != '#') {
            PatternLine(line);
        }
    }

    void Push(char bracket) {
        open_.push_back(Open{bracket, line_});
        // The depth counts every open "(" and "[" together against CurrentNetworkLimits().nesting.
        if (open_.size() > CurrentNetworkLimits().nesting)
            Fail("brackets nested deeper than " + std::to_string(CurrentNetworkLimits().nesting) +
                 " levels (ZEL_MAX_NESTING)");
    }

    void Close(char bracket) {
        // The bracket must close the innermost open one, so "( ]" fails, naming the "(" and its
        // line.
        const char opener = bracket == ')' ? '(' : '[';
        if (open_.empty()) return Fail(std::string("`") + bracket + "` closes nothing");
        if (open_.back().bracket != opener) {
            return Fail(std::string("`") + bracket + "` closes the `" + open_.back().bracket + "` of line " +
                        std::to_string(open_.back().line));
        }
        open_.pop_back();
    }

    void PatternLine(const std::string& line) {
        std::string item;
        for (size_t at = 0; at < line.size() && error_.empty();) {
            const size_t step = CharAt(line, at);
            const char c = line[at];
            // A backslash keeps the next character, of one or two bytes, in the item, so an
            // escaped space or bracket does not split it.
            if (step == 1 && c == '\\' && at + 1 < line.size()) {
                item.append(line, at, 1 + CharAt(line, at + 1));
                at += 1 + CharAt(line, at + 1);
                continue;
            }
            // A double-byte character never splits an item; only single-byte spaces, tabs and
            // brackets do.
            if (step == 2 || !(c == ' ' || c == '\t' || c == '(' || c == ')' || c == '[' || c == ']' || c == '{' ||
                               c == '}')) {
                item.append(line, at, step);
                at += step;
                continue;
            }
            Item(item);
            item.clear();
            if (c == '(' || c == '[') Push(c);
            if (c == ')' || c == ']') Close(c);
            if (c == '}') Fail("`}` closes no action block");
            // The text of an inline action up to its first '}' is not read as items; at lands on
            // the '}' and the step below passes it.
            if (c == '{') {
                // An action written inside the line runs to its '}'.
                const size_t end = GbkFindChar(line, '}', at);
                if (end == std::string::npos) return Fail("the action `{` is not closed on its line");
                at = end;
            }
            at += 1;
        }
        // The last item ends at the end of the line.
        Item(item);
    }

    void Item(std::string item) {
        if (item.empty() || !error_.empty()) return;
        if (found_) NoteTables(item);
        // The item after "Entry:" is the entry token, and it is not checked as a sub-rule.
        if (afterEntry_) {
            // The entry token is a word or a condition, never a sub-rule;
            // it becomes an entry condition whole, so a binding would be lost.
            afterEntry_ = false;
            if (GbkFind(item, ":$") != std::string::npos)
                Fail("the entry item " + item + " cannot bind a variable (write the item in the rule and its "
                     "condition with #entry)");
            return;
        }
        if (item == "Entry") return Fail("`Entry` without its `:` (write `Entry: ITEM`)");
        if (item == "Entry:") {
            afterEntry_ = true;
            return;
        }
        // Strips leading quantifiers, the weight and the binding: "+NP:$x~2" becomes "NP:$x", then
        // binds $x and is checked as NP.
        item.erase(0, item.find_first_not_of("?+*^"));
        const size_t weight = GbkFindChar(item, '~');
        if (weight != std::string::npos) item.resize(weight);
        const size_t bind = GbkFind(item, ":$");
        if (bind != std::string::npos) {
            variables_.insert(item.substr(bind + 1));
            item.resize(bind);
        }
        // Suspect keys are only noted here; the warning waits until every line, actions included,
        // has been seen.
        for (const std::string& key : ConditionKeys(item)) {
            const std::string meant = MisspeltConditionKey(key);
            if (!meant.empty()) suspects_.push_back(Suspect{line_, item, key, meant});
        }
        const size_t dollar = GbkFindChar(item, '$');
        if (dollar != std::string::npos) {
            const std::string name = item.substr(dollar);
            return Fail("`" + name + "` without the `:` that binds it to an item (write `ITEM:" + name + "`)");
        }
        // An ASCII name counts as a sub-rule when it is upper-case or the network has any
        // sub-rules; XB and Entry<k> never do. In a network without sub-rules "NP" fails and "np"
        // passes.
        if (IsAsciiName(item) && item != "XB" && !IsEntryNumber(item) && !subRules_.count(item) &&
            (IsUpperName(item) || !subRules_.empty()))
            return Fail("unknown sub-rule " + item);
        // Rules come after every sub-rule, but a sub-rule is built in list
        // order from those above it.
        if (inSub_ && subRules_.count(item) && !definedSubRules_.count(item)) {
            // While a sub-rule is being read it is not yet defined, so a use of itself lands here
            // and is named apart.
            if (item == subName_) return Fail("sub-rule " + item + " uses itself");
            Fail("sub-rule " + item + " is used in sub-rule " + subName_ + " before its definition at line " +
                 std::to_string(subRules_.at(item)) + " (define it above)");
        }
    }

    // A condition key one slip from a known key, unless an action of the
    // network names it in a text (it then gives units that attribute).
    void WarnOfMisspeltKeys(const std::vector<NumberedLine>& lines) {
        for (const Suspect& suspect : suspects_) {
            // A key is left unwarned when any line of the network holds it in double or single
            // quotes.
            const bool named = std::any_of(lines.begin(), lines.end(), [&](const NumberedLine& line) {
                return GbkFind(line.text, "\"" + suspect.key + "\"") != std::string::npos ||
                       GbkFind(line.text, "'" + suspect.key + "'") != std::string::npos;
            });
            if (named) continue;
            line_ = suspect.line;
            Warn("`" + suspect.item + "`: " + suspect.key + " is no key the engine gives units; is " +
                 suspect.meant + " meant?");
        }
    }

    // The tables an item names, without its quantifier, binding and weight.
    void NoteTables(std::string item) {
        // The min guards an item made only of quantifier marks, and the resize guards an item with
        // no binding or weight, where the finds give npos.
        item.erase(0, std::min(item.size(), item.find_first_not_of("?+*^")));
        item.resize(std::min({item.size(), GbkFind(item, ":$"), GbkFindChar(item, '~')}));
        std::set<std::string> tables;
        AddConditionTables(item, tables);
        // emplace leaves an existing entry, so each table keeps the first line that named it.
        for (const std::string& table : tables) found_->tables.emplace(table, line_);
    }

    void ActionLine(const std::string& line) {
        for (size_t at = 0; at < line.size() && error_.empty();) {
            const size_t step = CharAt(line, at);
            // Only a single-byte '$' starts a variable; a double-byte character is stepped over
            // whole.
            if (!(step == 1 && line[at] == '$')) {
                at += step;
                continue;
            }
            const size_t end = VariableNameEnd(line, at);
            const std::string name = line.substr(at, end - at);
            // A '$' with no name after it comes back as just "$".
            if (name == "$")
                return Fail("a `$` that starts no variable (write a literal `$`, as in a Lua pattern, as \\`)");
            // Known means bound in the current rule since the last block, or in any sub-rule
            // already ended.
            if (!variables_.count(name) && !ruleVariables_.count(name))
                Fail("unknown variable " + name + " (bind it in the rule as `ITEM:" + name +
                     "`; write a run-time parameter as \\`NAME and a literal `$` as \\`)");
            at = end;
        }
    }

    const std::string& file_;
    const std::string& network_;
    RuleLinesFound* found_;
    // The comment cut off the current line; it points into the lines Run is walking.
    const std::string* cut_ = nullptr;
    std::string error_;
    // The list line being read, used by Where; set back to an opening line to report that line.
    int line_ = 0;
    // Every sub-rule of the network with the line that defines it, and those
    // whose definition has ended.
    std::map<std::string, int> subRules_;
    std::set<std::string> definedSubRules_;
    // Variables of the rule being read, and those bound inside sub-rules.
    std::set<std::string> variables_;
    std::set<std::string> ruleVariables_;
    // The stack of open pattern brackets, kept across lines until they balance.
    std::vector<Open> open_;
    bool inBlock_ = false;
    int blockLine_ = 0;
    bool inSub_ = false;
    int subLine_ = 0;
    std::string subName_;
    bool afterEntry_ = false;
    struct Suspect {
        int line;
        std::string item, key, meant;
    };
    std::vector<Suspect> suspects_;
};

}  // namespace

std::string CheckRuleLines(const std::string& file, const std::string& network, const std::vector<NumberedLine>& lines,
                           RuleLinesFound* found) {
    // A fresh checker for each call, so no state carries over from one network to the next.
    return RuleChecker(file, network, found).Run(lines);
}

}  // namespace zel
