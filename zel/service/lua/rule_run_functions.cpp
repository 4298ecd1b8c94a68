// Running rule networks from inside rule actions: a network over the
// lattice of the calling state, an entry attached to one unit, and a nested
// analysis of another text in the child lattice.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "zel/lattice/json_input.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/lua_slots.h"
#include "zel/lattice/nested_runs.h"
#include "zel/rules/net/rule_base.h"
#include "zel/rules/net/rule_net.h"
#include "zel/rules/process/process_rule.h"
#include "zel/rules/process/rule_entries.h"
#include "zel/service/lua/action_args.h"
#include "zel/service/lua/action_functions.h"

namespace zel::actions {

// The network name is uppercased before lookup. With two arguments, the second is used as
// parameters only when it contains '='. With three arguments, the third is used and the second is
// ignored. An unknown network returns quietly.
int FSA(lua_State* L) {
    const int n = lua_gettop(L);
    if (n < 1 || n > 3 || !IsText(L, 1) || (n >= 2 && !IsText(L, 2)) || (n == 3 && !IsText(L, 3))) {
        ParamError("RunFSA Param Error!");
        return 0;
    }
    CLattice* lattice = LatticeOf(L);
    if (!lattice || !g_pRuleBase) return 0;
    std::string upper = TextArg(L, 1);
    ToUpper(upper);
    std::string params;
    if (n == 2 && TextArg(L, 2).find('=') != std::string::npos) params = TextArg(L, 2);
    if (n == 3) params = TextArg(L, 3);
    CRuleNet* net = g_pRuleBase->LookupRuleNet(upper.c_str());
    if (!net) return 0;
    // The NestedRun object marks this run as nested while it lives. When the nesting is too deep,
    // a std::runtime_error is thrown, which Guarded turns into a Lua error of the calling action.
    const NestedRun nested;
    if (nested.TooDeep()) throw std::runtime_error(kNestedRunsTooDeep);
    // The parameters are set on the network and the entries are attached before ProcessRule runs
    // it.
    net->SetRuleParam(lattice, params.c_str());
    AttachEntries(*lattice, *net, upper);
    int counter = -1;
    ProcessRule(lattice, upper.c_str(), params.c_str(), nullptr, 0, counter);
    // This checks whether nested runs were abandoned during this run; if so, the action also fails
    // with the same error.
    if (NestedRunsAbandoned()) throw std::runtime_error(kNestedRunsTooDeep);
    return 0;
}

// Arguments are read with TextArg without type checks. The result is false when there is no
// lattice, when the entry or name text is empty, or when SetRuleSet fails.
int AddRuleSet(lua_State* L) {
    const int n = lua_gettop(L);
    if (n < 3 || n > 4) {
        ParamError("Param Error!");
        lua_pushboolean(L, 0);
        return 1;
    }
    CLattice* lattice = LatticeOf(L);
    const std::string id = TextArg(L, 1), entry = TextArg(L, 2), name = TextArg(L, 3);
    const std::string params = n == 4 ? TextArg(L, 4) : std::string();
    const bool added = lattice && !entry.empty() && !name.empty() &&
                       SetRuleSet(*lattice, id.c_str(), entry.c_str(), name.c_str(), params.c_str());
    lua_pushboolean(L, added);
    return 1;
}

// Argument 2 is never read. A misuse returns "" without printing a message.
int Parse(lua_State* L) {
    const int n = lua_gettop(L);
    if ((n != 3 && n != 4) || !IsText(L, 1) || !IsText(L, 3) || (n == 4 && !IsText(L, 4))) {
        lua_pushstring(L, "");
        return 1;
    }
    CLattice* caller = LatticeOf(L);
    const std::string text = TextArg(L, 1), net = TextArg(L, 3);
    const std::string params = n == 4 ? TextArg(L, 4) : std::string();
    CLattice* child = caller ? caller->child() : nullptr;
    if (net.empty() || !child) {
        lua_pushstring(L, "");
        return 1;
    }
    // The child lattice uses the caller's Lua state and message buffer for its run.
    child->L = caller->L;
    child->msgBuff = caller->msgBuff;
    int from = 0, to = 0;
    InputData(child, text.c_str(), from, to);
    // The state is pointed at the child, so the actions the network runs act on the child lattice.
    lua_setlattiace(L, child);
    int counter = -1;
    ProcessRule(child, net.c_str(), params.c_str(), nullptr, 0, counter);
    std::string result;
    // The child's return text and log are read before LatticeExit runs on the child.
    AssignCut(result, child->returnText.c_str(), kUnitTextSize);
    std::vector<std::string> log;
    child->CollectLog(log);
    child->LatticeExit(false);
    CLattice* outermost = caller;
    while (outermost->parent()) outermost = outermost->parent();
    outermost->AddLog(log);
    // The state goes back to the lattice whose action called, so a Parse
    // nested inside another one leaves its caller acting on its own lattice.
    lua_setlattiace(L, caller);
    lua_pushlstring(L, result.data(), result.size());
    return 1;
}

}  // namespace zel::actions
