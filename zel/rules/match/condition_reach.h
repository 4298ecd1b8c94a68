// Which compiled conditions of a network no unit of a lattice can satisfy,
// as the lattice's unit index tells, kept while the index stays as it was:
// a sentence's attempts ask the same dozen conditions again and again, and
// most name a value (a tag) that no unit of the sentence holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zel {

class CLattice;
class CRuleNet;

class ConditionReach {
public:
    // Starts an attempt of the network on the lattice: what was found for
    // another network, lattice or sentence is forgotten, and that a
    // condition holds nowhere once the index took a key beside it or a new
    // key that may be an item's.
    void Begin(const CRuleNet& net, const CLattice& lattice);
    // The network's compiled condition numbered number (as
    // CRuleNet::ConditionNumberOf numbers them; net is the one Begin was
    // given) holds on no unit of the lattice: the index answers for it
    // (ConditionTest::NoSetIndexed) and has no set under any of its items.
    // Only a new key of the index, or a key noted beside it, can change that
    // while the index's epoch lasts; a condition some unit may meet stays
    // so, as no set leaves the index and no key leaves those beside it. The
    // condition itself is read only when the index is asked.
    bool HoldsNowhere(int number, const CRuleNet& net, const CLattice& lattice) {
        if (number < 0 || static_cast<size_t>(number) >= byCondition_.size()) return false;
        Reach& known = byCondition_[static_cast<size_t>(number)];
        if (known == kNotAsked) known = Ask(number, net, lattice);
        return known == kHoldsNowhere;
    }

private:
    enum Reach : int8_t { kNotAsked, kMayHold, kHoldsNowhere };
    Reach Ask(int number, const CRuleNet& net, const CLattice& lattice);

    uint64_t netSerial_ = 0;
    uint64_t epoch_ = 0;
    int indexKeys_ = -1;
    size_t keysBeside_ = 0;
    std::vector<Reach> byCondition_;
    // What the index tells of the key of the last condition of one stored
    // item asked (ConditionTest::NoSetUnderAnyOfKey): the network's
    // conditions mostly name values of one key (a tag), and the answer is
    // the same for them all while the others are kept.
    const std::string* key_ = nullptr;
    bool keyHoldsNowhere_ = false;
};

}  // namespace zel
