#include <string>

#include "zel/rules/net/rule_net.h"
#include "zel/rules/net/rule_sets.h"

namespace zel {

const std::vector<CRuleNet::EntryCondition>& CRuleNet::EntryConditions() const {
    // Every run asks: once compiled, the conditions are read without the
    // once-call, which costs a hundred instructions each time.
    if (entryConditionsReady_.load(std::memory_order_acquire)) return entryConditions_;
    // Networks are shared by the threads that run lattices: the first to ask
    // compiles, the others wait for it.
    std::call_once(entryConditionsCompiled_, [this] {
        for (const std::string& condition : conditions) {
            EntryCondition compiled;
            if (!SplitEntryInfo(this, condition.c_str(), compiled.entry, compiled.text)) continue;
            compiled.variable = compiled.text.find('$') != std::string::npos;
            if (!compiled.variable) compiled.compiled = PartedCondition(compiled.text);
            entryConditions_.push_back(std::move(compiled));
        }
        entryConditionsReady_.store(true, std::memory_order_release);
    });
    return entryConditions_;
}

}  // namespace zel
