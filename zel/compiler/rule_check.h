// The check of a network's rule lines before they are compiled: every mistake
// it finds is named with the list file and the line, where the later steps
// would fail with a message about their own intermediate files, or compile
// the mistake silently into a network that never matches.
#pragma once

#include <string>
#include <vector>

namespace zel {

// One line of a network section and its line number in the list file.
struct NumberedLine {
    int number = 0;
    std::string text;
};

// Checks the rule lines of the network (its directive lines left out): the
// brackets "(" ")" "[" "]" of the patterns balance and nest at most the
// nesting bound deep, action blocks open and close, "Entry" has its ':', a
// variable is bound with "ITEM:$x", a sub-rule used is defined (above the
// sub-rule that uses it) and a variable
// an action uses is bound. Answers "" or the first mistake as
// "FILE line N: network NAME: what is wrong".
std::string CheckRuleLines(const std::string& file, const std::string& network, const std::vector<NumberedLine>& lines);

}  // namespace zel
