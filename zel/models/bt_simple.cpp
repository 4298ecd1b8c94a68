// The two-layer build: alternative trees for the halves of a span's best splits.
#include <algorithm>

#include "zel/models/bt_parser.h"

namespace zel {

bool CBT::CompProbEx_Simple_1Layer(int first, int last, std::vector<std::pair<int, int>>& halves) const {
    // A split at p falls between columns p and p + 1, so last itself is no split position and the
    // scored range ends at last − 1.
    const std::vector<CLMItem> top = CmpLMItem(first, last - 1);
    if (top.empty()) return false;
    // At most GetNBest splits are kept, fewer when the span has fewer admissible ones. Each split
    // yields its left half, then its right half.
    const size_t splits = std::min(top.size(), static_cast<size_t>(GetNBest(first, last)));
    for (size_t i = 0; i < splits; ++i) {
        halves.emplace_back(first, top[i].position);
        halves.emplace_back(top[i].position + 1, last);
    }
    return true;
}

void CBT::CompProbEx_Simple_2Layer(int a, int b) {
    const std::vector<CLMItem> items = CmpLMItem(a, b - 1);
    const size_t alternatives = std::min(items.size(), static_cast<size_t>(GetNBest(a, b)));
    for (size_t j = 0; j < alternatives; ++j) {
        std::vector<CLMItem> candidate = items;
        // CompTreeVector splits the root at the first item's position, so moving the j-th best
        // split to the front gives each alternative a different top split.
        std::swap(candidate[0], candidate[j]);
        CompTreeVector_TopN(candidate, a, b);
    }
}

void CBT::CompTreeVector_TopN(const std::vector<CLMItem>& items, int first, int last) {
    BTNodes tree;
    CompTreeVector(items, first, last, tree);
    StoreTree(tree);
}

bool CBT::CreateBT_Simple(const BTSentence& sentence, bool unitFlag, int first, int last) {
    if (!SpanFits(sentence, first, last)) return false;
    sentence_ = &sentence;
    // Without unitFlag every mark is 0, so no position is forbidden.
    if (unitFlag)
        SetTag_LatticeUnit();
    else
        marks_.assign(static_cast<size_t>(sentence.ColumnCount()), 0);

    std::vector<std::pair<int, int>> halves;
    if (!CompProbEx_Simple_1Layer(first, last, halves)) return false;
    // The halves' trees are appended after any stored trees, which this build does not clear.
    for (const auto& [a, b] : halves) CompProbEx_Simple_2Layer(a, b);
    return true;
}

}  // namespace zel
