#include "zel/rules/match/condition_reach.h"

#include <algorithm>
#include <string>

#include "zel/lattice/lattice.h"
#include "zel/rules/match/unit_conditions.h"
#include "zel/rules/net/rule_net.h"

namespace zel {
namespace {

// Keys first..last-1 of the index, which came since the conditions were
// asked, are none an item's "key=value" or "key=*": none holds '=' (nor was
// cut short). The match log's and the entry notes' keys come so.
bool NoItemKeysAmong(const CKVTable& index, int first, int last) {
    if (first < 0 || last < first) return false;
    for (int i = first; i < last; ++i) {
        const std::string& key = index.ValueKeyAt(i);
        if (key.find('=') != std::string::npos || key.size() + 1 >= kKVKeySize) return false;
    }
    return true;
}

}  // namespace

void ConditionReach::Begin(const CRuleNet& net, const CLattice& lattice) {
    const int indexKeys = lattice.keyValues ? lattice.keyValues->ValueKeyCount() : -1;
    const size_t keysBeside = lattice.keysBesideIndex.size();
    if (net.serial != netSerial_ || lattice.IndexEpoch() != epoch_) {
        netSerial_ = net.serial;
        epoch_ = lattice.IndexEpoch();
        byCondition_.assign(net.ConditionCount(), kNotAsked);
        key_ = nullptr;
    } else if (keysBeside != keysBeside_ ||
               (indexKeys != indexKeys_ && (!lattice.keyValues || !NoItemKeysAmong(*lattice.keyValues, indexKeys_, indexKeys)))) {
        std::replace(byCondition_.begin(), byCondition_.end(), kHoldsNowhere, kNotAsked);
        key_ = nullptr;
    }
    indexKeys_ = indexKeys;
    keysBeside_ = keysBeside;
}

ConditionReach::Reach ConditionReach::Ask(int number, const CRuleNet& net, const CLattice& lattice) {
    const ConditionTest& test = net.ConditionAt(number);
    if (!test.IsOneStoredItem()) return test.NoSetIndexed(lattice) ? kHoldsNowhere : kMayHold;
    if (!test.NoSetUnderFirst(lattice)) return kMayHold;
    if (!key_ || *key_ != test.FirstKey()) {
        key_ = &test.FirstKey();
        keyHoldsNowhere_ = test.NoSetUnderAnyOfKey(lattice);
    }
    return keyHoldsNowhere_ ? kHoldsNowhere : kMayHold;
}

}  // namespace zel
