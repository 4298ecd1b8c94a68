/*
 * Records the internal nodes of stored bracketing trees by exact span and by first and last
 * column, within the room fixed at init. CBT::SetBT2LatticeInitInfo clears the map, then adds the
 * non-leaf nodes of each stored tree in tree order and node order. The running numbers therefore
 * follow that order, and GetBTNode returns the earliest node recorded over a span.
 */
#include "zel/models/bt_lattice_map.h"

#include "zel/models/bt_parser.h"

namespace zel {

uint32_t GenerateFromTo(int first, int last) {
    // Packs first into the high 16 bits and last into the low 16: (3, 7) gives 0x00030007. Only
    // columns that fit in 16 bits map back unchanged.
    return (static_cast<uint32_t>(first) << 16) | (static_cast<uint32_t>(last) & 0xFFFFu);
}

void GetFromTo(uint32_t key, int& first, int& last) {
    first = static_cast<int>(key >> 16);
    last = static_cast<int>(key & 0xFFFFu);
}

void CBT2Lattice::BT2LatticeInit(size_t records, size_t identified, size_t second) {
    BT2LatticeExit();
    recordRoom_ = records;
    identifiedRoom_ = identified;
    secondRoom_ = second;
}

void CBT2Lattice::BT2LatticeExit() {
    spans_.clear();
    // Swapping with empty vectors frees their capacity, which clear would keep.
    std::vector<std::vector<int>>().swap(starts_);
    std::vector<std::vector<int>>().swap(ends_);
    std::vector<std::pair<int, int>>().swap(identified_);
    std::vector<std::pair<int, int>>().swap(second_);
    recordRoom_ = 0;
    identifiedRoom_ = 0;
    secondRoom_ = 0;
}

void CBT2Lattice::ClearBT2Lattice() {
    spans_.clear();
    // Keeps the per-column lists and their capacity and only empties them, so the room set at init
    // stays.
    for (std::vector<int>& list : starts_) list.clear();
    for (std::vector<int>& list : ends_) list.clear();
    identified_.clear();
    second_.clear();
}

bool CBT2Lattice::AddSecond(int a, int b) {
    if (second_.size() >= secondRoom_) return false;
    second_.emplace_back(a, b);
    return true;
}

void CBT2Lattice::Append(std::vector<int>& list, int k) {
    // Past kMaxPerList a node is not listed here, though it keeps its number.
    if (list.size() < kMaxPerList) list.push_back(k);
}

void CBT2Lattice::AppendAt(std::vector<std::vector<int>>& lists, int column, int k) const {
    const auto at = static_cast<size_t>(column);
    // A negative column converts to a huge index and is dropped like any column at or beyond the
    // records; after BT2LatticeExit the room is 0, so nothing is listed.
    if (at >= recordRoom_) return;
    if (lists.size() <= at) lists.resize(at + 1);
    Append(lists[at], k);
}

const std::vector<int>& CBT2Lattice::ListAt(const std::vector<std::vector<int>>& lists, int column) {
    static const std::vector<int> kNone;
    return column >= 0 && static_cast<size_t>(column) < lists.size() ? lists[static_cast<size_t>(column)] : kNone;
}

void CBT2Lattice::Add(int tree, int node, int first, int last) {
    // After BT2LatticeExit identifiedRoom_ is 0, so every node is ignored.
    if (first < 0 || last < first || identified_.size() >= identifiedRoom_) return;
    const int k = static_cast<int>(identified_.size());
    identified_.emplace_back(tree, node);
    AppendAt(starts_, first, k);
    AppendAt(ends_, last, k);
    // The span's list is made on first use.
    Append(spans_[GenerateFromTo(first, last)], k);
}

int CBT2Lattice::GetBTNode(int first, int last) const {
    const auto found = spans_.find(GenerateFromTo(first, last));
    return found == spans_.end() || found->second.empty() ? -1 : found->second.front();
}

bool CBT::SetBT2LatticeInitInfo() {
    latticeMap.ClearBT2Lattice();
    for (int t = 0; t < treeCount_; ++t) {
        const BTNodes& tree = trees_[static_cast<size_t>(t)];
        for (size_t n = 0; n < tree.size(); ++n)
            if (!tree[n].IsLeaf()) latticeMap.Add(t, static_cast<int>(n), tree[n].first, tree[n].last);
    }
    return true;
}

}  // namespace zel
