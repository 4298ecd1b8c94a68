// The check of a network's rule lines before they are compiled: every mistake
// it finds is named with the list file and the line, where the later steps
// would fail with a message about their own intermediate files, or compile
// the mistake silently into a network that never matches.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zel {

// One line of a network section and its line number in the list file.
struct NumberedLine {
    int number = 0;
    std::string text;
    // The comment the list's reader cut off the line: from its "--" or its
    // two backslashes on.
    std::string cut;
};

// The lines of one action block as the engine runs them: the lines of the
// block that are not empty, each cut at its "//".
struct ActionBlock {
    int opener = 0;  // the list line of the block's `{`
    std::vector<NumberedLine> lines;
};

// What the check gathers on its way for the compiler's later steps.
struct RuleLinesFound {
    std::vector<ActionBlock> actions;
    // "FILE line N: network NAME: ..." for what compiles but is likely not
    // what was meant.
    std::vector<std::string> warnings;
    // The word tables the rules name, each with the first line naming it.
    std::map<std::string, int> tables;
};

// Checks the rule lines of the network (its directive lines left out): the
// brackets "(" ")" "[" "]" of the patterns balance and nest at most the
// nesting bound deep, action blocks open and close, "Entry" has its ':', a
// variable is bound with "ITEM:$x", a sub-rule used is defined (above the
// sub-rule that uses it) and a variable
// an action uses is bound. Answers "" or the first mistake as
// "FILE line N: network NAME: what is wrong". With found, also gathers the
// action blocks and warns of a line cut at a comment mark that stands
// inside a text of its action.
std::string CheckRuleLines(const std::string& file, const std::string& network, const std::vector<NumberedLine>& lines,
                           RuleLinesFound* found = nullptr);

}  // namespace zel
