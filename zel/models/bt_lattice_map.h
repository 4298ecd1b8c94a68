// Where the stored bracketing trees lie over the sentence: every internal
// node gets a running number; the numbers are listed per span, per first
// column and per last column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace zel {

class CBT2Lattice {
public:
    // A span or a column lists at most this many nodes.
    static constexpr size_t kMaxPerList = 128;
    // Room a parser's map is made with: column records, numbered nodes and
    // pairs of the second list.
    static constexpr size_t kColumnRecords = 10240;
    static constexpr size_t kMaxIdentified = 102400;
    static constexpr size_t kMaxSecond = 10240;

    CBT2Lattice() { BT2LatticeInit(kColumnRecords, kMaxIdentified, kMaxSecond); }

    // Makes room for this many column records, numbered nodes and second
    // pairs, freeing what the map held. A node beyond the room is not
    // numbered, a column beyond the records is not listed, a pair beyond the
    // second room is refused.
    void BT2LatticeInit(size_t records, size_t identified, size_t second);
    // Frees the map and its room: it records nothing until the next init.
    void BT2LatticeExit();
    // Empties the map and every list.
    void ClearBT2Lattice();
    // Records the next internal node (node of stored tree) over first..last.
    void Add(int tree, int node, int first, int last);
    // The first node number recorded for exactly first..last, or -1.
    int GetBTNode(int first, int last) const;

    // Appends a pair to the second list; false when it is full or freed.
    bool AddSecond(int a, int b);
    const std::vector<std::pair<int, int>>& Second() const { return second_; }
    int IdentifiedCount() const { return static_cast<int>(identified_.size()); }
    // (stored tree, node within it) of a running number.
    const std::pair<int, int>& Identified(int k) const { return identified_[static_cast<size_t>(k)]; }
    // The node numbers that start (end) at a column; empty outside the trees.
    const std::vector<int>& StartingAt(int column) const { return ListAt(starts_, column); }
    const std::vector<int>& EndingAt(int column) const { return ListAt(ends_, column); }

private:
    static void Append(std::vector<int>& list, int k);
    // Appends to a column's list; a column beyond the records is not listed.
    void AppendAt(std::vector<std::vector<int>>& lists, int column, int k) const;
    static const std::vector<int>& ListAt(const std::vector<std::vector<int>>& lists, int column);

    std::map<uint32_t, std::vector<int>> spans_;
    // Grown to the columns the trees reach, up to the column records.
    std::vector<std::vector<int>> starts_;
    std::vector<std::vector<int>> ends_;
    std::vector<std::pair<int, int>> identified_;
    std::vector<std::pair<int, int>> second_;
    size_t recordRoom_ = 0;
    size_t identifiedRoom_ = 0;
    size_t secondRoom_ = 0;
};

// (first << 16) | (last & 0xFFFF), and back.
uint32_t GenerateFromTo(int first, int last);
void GetFromTo(uint32_t key, int& first, int& last);

}  // namespace zel
