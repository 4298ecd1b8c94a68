/*
 * A set of 40-bit keys in open addressing with linear probing, at most half full, with the home
 * cell taken from the high bits of a multiplicative hash. Each cell stores the current generation
 * above its key, so Clear only bumps the generation and cells of earlier fills read as empty.
 */
#include "qav/fulltext/search/bm_doc_hash.h"

#include <algorithm>

namespace qav {

void BMDocHash::Clear(size_t expected) {
    m_nCount = 0;
    // Once the 24-bit generation is exhausted, every cell is zeroed, so a wrapped generation
    // cannot meet leftover cells.
    if (m_nGeneration == kLastGeneration) {
        std::fill(m_Cells.begin(), m_Cells.end(), 0);
        m_nGeneration = 0;
    }
    ++m_nGeneration;
    if (expected * 2 > m_Cells.size()) Grow(expected);
}

void BMDocHash::Release() {
    std::vector<uint64_t>().swap(m_Cells);
    m_nCount = 0;
    m_nShift = 64;
}

void BMDocHash::Grow(size_t count) {
    // A table of 2^k cells uses the top k bits of the hash: 16 cells give shift 60; Grow(20) goes
    // 16, 32, 64 and shift 58.
    size_t cells = 16;
    int shift = 60;
    while (cells < count * 2) {
        cells *= 2;
        --shift;
    }
    std::vector<uint64_t> old(cells, 0);
    old.swap(m_Cells);
    m_nShift = shift;
    const size_t documents = m_nCount;
    m_nCount = 0;
    // Re-inserting recounts m_nCount; Insert cannot grow again because the table is already twice
    // the count.
    if (documents == 0) return;
    for (uint64_t cell : old)
        if (IsCurrent(cell)) Insert(cell & kKeyMask);
}

void BMDocHash::Insert(uint64_t key) {
    if ((m_nCount + 1) * 2 > m_Cells.size()) Grow(m_nCount + 1);
    const size_t mask = m_Cells.size() - 1;
    for (size_t i = Home(key);; i = (i + 1) & mask) {
        const uint64_t cell = m_Cells[i];
        if (!IsCurrent(cell)) {
            m_Cells[i] = m_nGeneration << kKeyBits | (key & kKeyMask);
            ++m_nCount;
            return;
        }
        if ((cell & kKeyMask) == key) return;
    }
}

bool BMDocHash::Contains(uint64_t key) const {
    // The guard also keeps an empty or released table, of size 0, from being probed.
    if (m_nCount == 0) return false;
    const size_t mask = m_Cells.size() - 1;
    for (size_t i = Home(key);; i = (i + 1) & mask) {
        const uint64_t cell = m_Cells[i];
        if (!IsCurrent(cell)) return false;
        if ((cell & kKeyMask) == key) return true;
    }
}

}  // namespace qav
