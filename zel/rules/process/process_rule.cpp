#include "zel/rules/process/process_rule.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "zel/lattice/lattice.h"
#include "zel/lattice/lua_runner.h"
#include "zel/lattice/lua_slots.h"
#include "zel/rules/match/engine.h"
#include "zel/rules/net/rule_base.h"
#include "zel/rules/net/rule_net.h"
#include "zel/rules/process/action_text.h"
#include "zel/rules/process/lent_vector.h"
#include "zel/rules/process/match_log.h"
#include "zel/rules/process/operation_record.h"

namespace zel {
namespace {

// The action's code is encoded from where the network's made text is kept,
// without a copy per match.
void EncodeAction(CLattice& lattice, CRuleNet& net, const std::string& action, char* buffer, int size,
                  int& counter) {
    EncodeOPeration(lattice, *MakeExecutableCode(lattice, net, action).text, buffer, size, counter);
}

// A node number of the entry index, as atoi reads it; the plain digits the
// index holds are read in place.
int NodeNumber(const std::string& text) {
    constexpr size_t kPlainDigits = 9;  // fewer cannot overflow an int
    if (text.empty() || text.size() > kPlainDigits) return std::atoi(text.c_str());
    int number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::atoi(text.c_str());
        number = number * 10 + (c - '0');
    }
    return number;
}

}  // namespace

const std::string* MainCtrlCode(const CRuleNet& net) {
    if (net.nodeCount != 3 || net.atoms.size() != 1 || net.startNode < 0 ||
        net.startNode >= static_cast<int>(net.nodes.size()))
        return nullptr;
    const std::vector<int32_t>& others = net.nodes[static_cast<size_t>(net.startNode)].next.others;
    return others.size() == 1 ? &net.AtomOf(others[0]) : nullptr;
}

int CollectNet(CLattice& lattice, const std::string& upperName, std::vector<CRuleInfo>& entries,
               CRuleNet*& codeNet) {
    entries.clear();
    codeNet = nullptr;
    // A name's set is kept, emptied, from one sentence to the next: only
    // one holding entries denotes them.
    auto set = lattice.ruleSets.find(upperName);
    if (set != lattice.ruleSets.end() && !set->second.entries.empty()) {
        // A copy: actions may attach further entries while these run.
        entries = set->second.entries;
        return 2;
    }
    CRuleNet* net = g_pRuleBase ? g_pRuleBase->LookupRuleNet(upperName.c_str()) : nullptr;
    if (!net || !IsMainCtrl(*net)) return 0;
    codeNet = net;
    return 1;
}

bool ProcessOneRule_LUA(CLattice& lattice, CRuleNet& net, const std::string& action) {
    const ExecutableCode code = MakeExecutableCode(lattice, net, action);
    if (lattice.L) {
        lua_setnet(lattice.L, &net);
        RunLua_Code(lattice.L, code.text->c_str(), code.key,
                    [&net](const std::string& error) { return LocateActionError(net, error); });
    }
    lattice.currentRuleNet = &net;
    return true;
}

bool ProcessOneRule(CLattice& lattice, CRuleNet& net, const std::string& action, int column) {
    if (column != -1) {
        const int length = std::min(lattice.pathLength, static_cast<int>(lattice.matchPath.size()));
        // The path is kept from the last position to the first.
        if (length <= 0 || lattice.matchPath[static_cast<size_t>(length - 1)].column != column) return false;
    }
    return ProcessOneRule_LUA(lattice, net, action);
}

int GetUnitType(const char* text) {
    static const struct {
        const char* word;
        int code;
    } kTypes[] = {{"unuse", 0}, {"init", 1}, {"rule", 2}, {"addunit", 3}};
    for (const auto& type : kTypes) {
        if (text && strcasecmp(text, type.word) == 0) return type.code;
    }
    return 5;
}

MatchAction RuleAction(const ActionTarget& target) {
    CRuleNet& net = target.net;
    if (target.counter < 0) {
        return [&net](CLattice& matched, const std::string& action) {
            JPLog_Match(matched, net);
            ProcessOneRule_LUA(matched, net, action);
        };
    }
    return [&target](CLattice& matched, const std::string& action) {
        if (target.logEncoded) JPLog_Match(matched, target.net);
        EncodeAction(matched, target.net, action, target.buffer, target.size, target.counter);
    };
}

bool FSA_MatchEx(CLattice& lattice, CRuleNet& net, UnitId entryUnit, const char* key, char* buffer, int size,
                 int& counter) {
    const CRuleNet::RunLimits limits = net.GetRunLimits(&lattice, lattice.columnCount - 1);
    // The entry index is not changed once loaded: its nodes are read where
    // they lie while actions run.
    const CKVTable* nodes = net.entryIndex.ValueSetOf(key);
    if (!nodes || nodes->size() == 0) nodes = net.entryIndex.ValueSetOf(std::string("Entry=") + key);
    if (!nodes || nodes->size() == 0) return true;
    // Longest matches are logged also when encoded; candidate matches only
    // when run.
    const ActionTarget target{net, !limits.candidate, buffer, size, counter};
    const MatchAction act = RuleAction(target);
    for (int k = 0; k < nodes->size(); ++k)
        FSA_Match_Enter(lattice, entryUnit, net, NodeNumber(nodes->IntKeyAt(k)), limits.from, limits.to, limits.dist,
                        act);
    return true;
}

int ProcessRule(CLattice* lattice, const char* name, const char* params, char* buffer, int size, int& counter) {
    if (!lattice || !name) return 0;
    std::string upper = name;
    ToUpper(upper);
    LentVector<CRuleInfo> lent;
    std::vector<CRuleInfo>& entries = lent.items;
    CRuleNet* codeNet = nullptr;
    const int kind = CollectNet(*lattice, upper, entries, codeNet);
    if (kind == 0) return 0;
    // Every run starts from the network's own parameters: whatever an
    // earlier run left for the lattice is cleared first.
    if (kind == 1) {
        codeNet->ClearParam(lattice);
        codeNet->SetRuleParam(lattice, params ? params : "");
        // Read where the network keeps it: the action's text is made from it
        // before any of the code runs.
        const std::string& code = *MainCtrlCode(*codeNet);
        if (counter < 0)
            ProcessOneRule_LUA(*lattice, *codeNet, code);
        else
            EncodeAction(*lattice, *codeNet, code, buffer, size, counter);
        codeNet->ClearParam(lattice);
        return 1;
    }
    // Each entry's parameters, then the run's: entries mostly have the same
    // (none), so the text is made again only for other ones.
    std::string entryParams;
    const std::string* madeOf = nullptr;  // the entry parameters entryParams holds
    for (CRuleInfo& entry : entries) {
        if (!entry.net) continue;
        if (params && (!madeOf || *madeOf != entry.params)) {
            entryParams.clear();
            entryParams.append(entry.params).append(1, ' ').append(params);
            madeOf = &entry.params;
        }
        entry.net->ClearParam(lattice);
        entry.net->SetRuleParam(lattice, entryParams.c_str());
        FSA_MatchEx(*lattice, *entry.net, entry.unit, entry.key.c_str(), buffer, size, counter);
        entry.net->ClearParam(lattice);
    }
    return 1;
}

}  // namespace zel
