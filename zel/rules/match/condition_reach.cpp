#include "zel/rules/match/condition_reach.h"

#include "zel/lattice/lattice.h"
#include "zel/rules/match/unit_conditions.h"
#include "zel/rules/net/rule_net.h"

namespace zel {

void ConditionReach::Begin(const CRuleNet& net, const CLattice& lattice) {
    const int indexKeys = lattice.keyValues ? lattice.keyValues->ValueKeyCount() : -1;
    if (net.serial == netSerial_ && lattice.IndexEpoch() == epoch_ && indexKeys == indexKeys_ &&
        lattice.keysBesideIndex.size() == keysBeside_)
        return;
    netSerial_ = net.serial;
    epoch_ = lattice.IndexEpoch();
    indexKeys_ = indexKeys;
    keysBeside_ = lattice.keysBesideIndex.size();
    byCondition_.assign(net.ConditionCount(), kNotAsked);
}

bool ConditionReach::HoldsNowhere(int number, const ConditionTest& test, const CLattice& lattice) {
    if (number < 0 || static_cast<size_t>(number) >= byCondition_.size()) return false;
    Reach& known = byCondition_[static_cast<size_t>(number)];
    if (known == kNotAsked) known = test.NoSetIndexed(lattice) ? kHoldsNowhere : kMayHold;
    return known == kHoldsNowhere;
}

}  // namespace zel
