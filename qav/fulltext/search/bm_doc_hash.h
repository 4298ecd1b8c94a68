// An exact set of documents, keyed by (shard << 32 | document offset), that
// the merges empty and refill for every operation: emptying costs nothing
// and the table keeps its memory for the next fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qav {

class BMDocHash {
public:
    // Empties the set; expected documents are about to come.
    void Clear(size_t expected = 0);
    void Insert(uint64_t key);
    bool Contains(uint64_t key) const;
    size_t size() const { return m_nCount; }
    // Frees the table.
    void Release();

private:
    // A cell holds the fill's generation above the 40 bits of its key, so
    // that a cell of an earlier fill reads as empty.
    static constexpr int kKeyBits = 40;
    static constexpr uint64_t kKeyMask = (uint64_t{1} << kKeyBits) - 1;
    static constexpr uint64_t kLastGeneration = (uint64_t{1} << (64 - kKeyBits)) - 1;

    size_t Home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> m_nShift); }
    bool IsCurrent(uint64_t cell) const { return cell >> kKeyBits == m_nGeneration; }
    // A table of at least twice count cells, holding the current documents.
    void Grow(size_t count);

    std::vector<uint64_t> m_Cells;
    uint64_t m_nGeneration = 1;
    size_t m_nCount = 0;
    int m_nShift = 64;
};

}  // namespace qav
