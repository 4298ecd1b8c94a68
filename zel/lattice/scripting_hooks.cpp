/*
 * Keeps the functions that upper layers install and forwards the lattice's calls to them, with
 * each forwarder checking its hook first. The setters only store the pointers they are given, and
 * the action vector is held by address rather than copied, so it must stay alive while lattices
 * read it. Without the hooks, the unit test fails and the network name is "".
 */
#include "zel/lattice/scripting_hooks.h"

namespace zel {

namespace {
PrintLineHook g_printLineHook = nullptr;
const std::vector<qz::LazyGlobal>* g_actionGlobals = nullptr;
LatticeDestroyHook g_latticeDestroyHook = nullptr;
UnitTestHook g_unitTestHook = nullptr;
RuleNetNamer g_ruleNetNamer = nullptr;
}  // namespace

bool g_bIsOutMsg = false;

void SetPrintLineHook(PrintLineHook hook) { g_printLineHook = hook; }
void SetActionGlobals(const std::vector<qz::LazyGlobal>* actions) { g_actionGlobals = actions; }
void SetLatticeDestroyHook(LatticeDestroyHook hook) { g_latticeDestroyHook = hook; }
void SetUnitTestHook(UnitTestHook hook) { g_unitTestHook = hook; }
void SetRuleNetNamer(RuleNetNamer namer) { g_ruleNetNamer = namer; }

void LatticeDestroyed(const CLattice* lattice) {
    if (g_latticeDestroyHook) g_latticeDestroyHook(lattice);
}

void lua_print_hook(std::string_view line) {
    if (g_printLineHook) g_printLineHook(line);
}

const std::vector<qz::LazyGlobal>& ActionGlobals() {
    // Returning a static empty vector gives callers a valid reference even before any actions are
    // installed.
    static const std::vector<qz::LazyGlobal> none;
    return g_actionGlobals ? *g_actionGlobals : none;
}

bool SatisfiesUnitTest(CUnit& unit, const char* key, const char* value) {
    return g_unitTestHook && g_unitTestHook(unit, key, value);
}

const char* RuleNetName(const void* net) {
    // The namer is not called for a null net, and a null name from the namer also becomes "".
    const char* name = g_ruleNetNamer && net ? g_ruleNetNamer(net) : nullptr;
    return name ? name : "";
}

}  // namespace zel
