// The rule-base list compiler: a list file of rule networks and operator
// libraries compiled into the index file, the data file and the operator
// library of a rule base.
#pragma once

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "zel/compiler/operator_source.h"

namespace zel {

// The word tables the rule base will run with, where they are known (an
// engine has started): a table that a network names and that is not among
// them is warned of, with the line that names it.
using KnownTables = std::set<std::string>;

// Compiles the list; "Error Idx Rule %s\n" and false when the compile fails.
bool RuleIdx(const std::string& list, const std::string& idxPath, const std::string& datPath,
             const KnownTables* tables = nullptr);
// Compiles the list into folder/<base>fsa.idx and folder/<base>fsa.dat, base
// being the list's file name without its extension; makes the folder.
bool RuleIdx2(const std::string& source, const std::string& folder, const KnownTables* tables = nullptr);
// The compile of one list. A network that fails gets no entry and the others
// are written; false, after a message naming the failed networks, when any
// failed or a file could not be written.
bool RuleBaseIdxEx(const std::string& list, const std::string& idxPath, const std::string& datPath,
                   const KnownTables* tables = nullptr);

// The three lists of an index entry.
struct NetLists {
    std::vector<std::string> libraries;
    std::vector<std::string> defaults;
    std::vector<std::string> conditions;
};

// Where a network's lines come from and where its files go.
struct NetworkSource {
    std::string file;              // the list file, named in messages
    std::vector<int> lineNumbers;  // the list's line number of each line
    std::vector<std::string> cuts;  // the comment cut off each line
    // The list's libraries, which the actions are checked behind, and the
    // one a network that names none runs with.
    const OperatorSnippets* libraries = nullptr;
    std::string defaultLibrary;
    const KnownTables* tables = nullptr;
    std::string workFolder = ".";  // the intermediate files
    std::string logFolder = ".";   // the readable dump, written when g_bIsLogOn is set
};

// Compiles one network section into a block appended to data. name loses the
// parameters written in it. A mistake in the rule lines is reported with the
// list file and line, and the network is not compiled.
bool IdxRuleFile(std::string& name, const std::vector<std::string>& lines, FILE* data,
                 std::map<std::string, int32_t>& offsets, NetLists& lists,
                 const NetworkSource& source = NetworkSource());
// Rewrites the first "Entry:" marker of text into "Entry<k> "; true when the
// token was already known, false when condition holds a new one.
bool ProcessEntry(const std::string& text, std::string& rest, int& counter, std::map<std::string, int>& entries,
                  std::string& condition);
// Splits "NAME(a=1,b=2)" into the name and its default parameters.
void CheckParam(std::string& name, std::vector<std::string>& defaults);
// The last "FuncLib <name>" of the list, else the list's file name without
// its extension.
std::string GetFuncLibInfo(const std::string& list);

}  // namespace zel
