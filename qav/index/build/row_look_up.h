// Look-ups of a row of names in one table (a sentence's words, or its units)
// with their memory asked for ahead. A build's tables outgrow the nearer
// caches, so a single look-up waits first for its name slot and then for its
// node; over a row those waits overlap instead of following one another.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "qav/index/engine/hash_table.h"
#include "qav/index/format/word_list.h"

namespace qav {

// Table is a unit table (CHashTable) or a counting table (CountTable).
template <typename Table = CHashTable>
class RowLookUp {
public:
    // Hashes the names nameAt(0) .. nameAt(count - 1) and asks for their
    // slots.
    template <typename NameAt>
    void Start(const Table& table, size_t count, NameAt nameAt) {
        table_ = &table;
        hashes_.resize(count);
        for (size_t i = 0; i < count; ++i) {
            hashes_[i] = Table::NameHash(nameAt(i));
            table.PrefetchSlot(hashes_[i]);
        }
    }

    // Calls visit(i, hash of name i) in row order; the node of the name a few
    // places on, and the name of one nearer, whose node was asked for
    // before, are asked for before each call. The table may grow meanwhile:
    // what was asked for is only a hint.
    template <typename Visit>
    void Walk(Visit visit) const {
        const size_t count = hashes_.size();
        for (size_t i = 0; i < count && i < kNodesAhead; ++i) table_->PrefetchNode(hashes_[i]);
        for (size_t i = 0; i < count && i < kNamesAhead; ++i) table_->PrefetchName(hashes_[i]);
        for (size_t i = 0; i < count; ++i) {
            if (i + kNodesAhead < count) table_->PrefetchNode(hashes_[i + kNodesAhead]);
            if (i + kNamesAhead < count) table_->PrefetchName(hashes_[i + kNamesAhead]);
            visit(i, hashes_[i]);
        }
    }

private:
    static constexpr size_t kNodesAhead = 4;
    static constexpr size_t kNamesAhead = 2;
    const Table* table_ = nullptr;
    std::vector<uint64_t> hashes_;
};

// Calls visit(i, node) for every unit i of the list, in order, with its node
// in table (null when the table lacks it): the list's units lie all over the
// table, so they are looked up a batch at a time with their memory asked for
// ahead.
template <typename Visit>
void ForEachListedNode(const CWordList& list, const CHashTable& table, Visit visit) {
    constexpr size_t kBatch = 64;
    RowLookUp<> row;
    for (size_t first = 0; first < list.words.size(); first += kBatch) {
        const size_t count = std::min(kBatch, list.words.size() - first);
        row.Start(table, count, [&](size_t i) { return std::string_view(list.words[first + i].text); });
        row.Walk([&](size_t i, uint64_t hash) {
            const CWord& unit = list.words[first + i];
            visit(first + i, table.GetHashNode(unit.text, unit.type, hash));
        });
    }
}

}  // namespace qav
