/*
 * For each loaded network, the tables named by its nodes and entry conditions are gathered, each
 * is looked up among the loaded tables, and every missing one is reported in UTF-8.
 */
#include "zel/service/table_use_check.h"

#include "common/text/gbk_utf8.h"
#include "zel/lattice/error_msg.h"
#include "zel/rules/format/fsa_format.h"
#include "zel/rules/format/table_names.h"
#include "zel/rules/net/rule_base.h"
#include "zel/rules/net/rule_net.h"
#include "zel/rules/tables/table_functions.h"

namespace zel {

std::set<std::string> TablesNamedBy(const CRuleNet& net) {
    std::set<std::string> names;
    for (size_t node = 0; node < net.nodes.size(); ++node) {
        const std::string& atom = net.AtomOf(static_cast<int>(node));
        const int32_t type = net.nodes[node].next.type;
        // A word node counts only when its atom looks like a table name; an attribute node's atom
        // is a condition whose values may name tables.
        if (type == CW && LooksLikeTableName(atom)) names.insert(atom);
        if (type == ATTR) AddConditionTables(atom, names);
    }
    // "Entry0=[POS=n]": the condition after the entry's name.
    for (const std::string& condition : net.conditions) {
        const size_t equals = condition.find('=');
        // The text is split at the first '=', so "Entry0=[POS=n]" passes "[POS=n]"; a condition
        // without '=' is searched whole.
        AddConditionTables(equals == std::string::npos ? condition : condition.substr(equals + 1), names);
    }
    return names;
}

void WarnOfUnloadedTables() {
    // Without a rule base there are no networks to check.
    if (!g_pRuleBase) return;
    for (const auto* nets : {&g_pRuleBase->nets, &g_pRuleBase->singleNets}) {
        for (const auto& net : *nets) {
            // Names come as a set, so a table warns once per network that names it.
            for (const std::string& table : TablesNamedBy(*net)) {
                if (LookupTable(table.c_str())) continue;
                const std::string message = "Warning: network " + qz::Utf8OfGbk(net->name) + " uses table " +
                                            qz::Utf8OfGbk(table) + ", which no Table entry loads\n";
                _ErrorMsg("%s", message.c_str());
            }
        }
    }
}

}  // namespace zel
