// Making a rule action executable: the network's operator libraries put in
// front, escapes decoded, then "$name" replaced by the running network's
// parameters for the lattice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zel {

class CLattice;
class CRuleNet;

// The body of each of the network's libraries that the operator table
// holds (list order), each followed by a line break, then the action with
// its escapes decoded: a backslash before one of & * - / ! < > @ _ ` |
// gives " { + ~ # [ ] newline ? $ } in turn; any other backslash stays.
void TransferBuff(const CRuleNet& net, const std::string& action, std::string& out);

// text with every "$name" (name: the longest run of ASCII letters and
// digits) that the lattice has as a parameter of the network replaced by
// its value; values are not substituted again.
void TransferVar(CLattice& lattice, const CRuleNet& net, const std::string& text, std::string& out);

// Both, in that order: the text, shared with the network's other matches
// where it names no parameter, with a key that names it for RunLua_Code, so
// that a state finds its compiled chunk without reading the text; 0 where
// parameters were put in, as the text may then differ from run to run.
struct ExecutableCode {
    std::shared_ptr<const std::string> text;
    uint64_t key = 0;
};
ExecutableCode MakeExecutableCode(CLattice& lattice, const CRuleNet& net, const std::string& action);

// An error of the code MakeExecutableCode made, "action:N: ...", N counting the
// libraries' lines, with its line given in the code where it lies:
// "library NAME:K: ..." or "action:K: ...", K counting that code's lines.
std::string LocateActionError(const CRuleNet& net, const std::string& error);

// The body of the function library's operator name, or null.
const char* GetFunc(const char* name);
// out = the body the rule-base libraries hold for name; false (out kept)
// when they hold none.
bool GetFuncLib(const char* name, std::string& out);
// text with "\\!include name" (blanks, tabs and double quotes before the
// name; the name ends at a blank, tab, backslash or double quote) replaced:
// out = the body of the operator name, a line break and the text after the
// name; without such an operator the text after the name, without the
// marker the whole text. True only when a body was put in.
bool IncludeFunc(const char* text, std::string& out);

}  // namespace zel
