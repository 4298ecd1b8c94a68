// Rule processing: a rule-set name run over a lattice. The name denotes the
// entries attached under it in the lattice (run first) or else a code
// network of the rule base; every action that fires is either run at once
// as Lua in the lattice's state or appended to the caller's buffer as an
// encoded action record (operation_record.h).
//
// The output counter doubles as the mode: negative runs actions as Lua and
// encodes nothing; 0 or more is the number of bytes of the buffer already
// taken by records.
#pragma once

#include <string>
#include <vector>

#include "zel/rules/match/match_path.h"

namespace zel {

class CLattice;
class CRuleNet;
struct CRuleInfo;

// 1 when the name (any case) denoted something to run, 0 otherwise (also
// for a null lattice; the counter is then unchanged). Each network used is
// left with cleared parameters for the lattice.
int ProcessRule(CLattice* lattice, const char* name, const char* params, char* buffer, int size, int& counter);

// 0 nothing, 1 a code network (in codeNet), 2 the lattice's entries under
// the upper-case name (copied into entries).
int CollectNet(CLattice& lattice, const std::string& upperName, std::vector<CRuleInfo>& entries,
               CRuleNet*& codeNet);

// The code of a code network, a network of three nodes and one atom whose
// start node has exactly one other successor: that successor's atom, where
// the network keeps it. Null for any other network.
const std::string* MainCtrlCode(const CRuleNet& net);
inline bool IsMainCtrl(const CRuleNet& net) { return MainCtrlCode(net) != nullptr; }

// Where the actions of a network's matches go: with a negative counter each
// match is logged and its action run as Lua; otherwise the action is encoded
// as a record into buffer (size bytes, counter of them taken), logged first
// when logEncoded.
struct ActionTarget {
    CRuleNet& net;
    bool logEncoded;
    char* buffer;
    int size;
    int& counter;
};

// What a match of the target's network does. The action refers to the
// target, which must outlive it: a run makes one action for all its
// attempts, and one that refers fits in the action without a heap block.
MatchAction RuleAction(const ActionTarget& target);

// Matching from the entry unit at every node stored under key (else
// "Entry=" + key) in the network's entry index, within the lattice's
// controls. Always true.
bool FSA_MatchEx(CLattice& lattice, CRuleNet& net, UnitId entryUnit, const char* key, char* buffer, int size,
                 int& counter);

// Runs an action as Lua in the lattice's state with the network in the
// state's network slot; the network becomes the lattice's current one.
bool ProcessOneRule_LUA(CLattice& lattice, CRuleNet& net, const std::string& action);
// ProcessOneRule_LUA, when column is -1 or the column of the first match
// path position; false otherwise (also without a path).
bool ProcessOneRule(CLattice& lattice, CRuleNet& net, const std::string& action, int column);
// The code of a unit-type word, any case: "unuse" 0, "init" 1, "rule" 2,
// "addunit" 3, anything else ("chunk" too) 5.
int GetUnitType(const char* text);

}  // namespace zel
