// What the joins of one query leave to the next query on the same thread:
// spare hit lists, the probe side's sentence set and the table of gathered
// hits, with the room they grew to. Fresh memory costs a page fault for
// every page first written, which for a join over a frequent tag costs as
// much as the join's own work; kept memory is only written over. A thread
// keeps a bounded number of bytes; what lies beyond goes back to the heap.
#pragma once

#include <cstddef>
#include <vector>

#include "qav/search/atom/ret_info.h"
#include "qav/search/merge/sentence_hits.h"
#include "qav/search/merge/sentence_set.h"

namespace qav {

// Bytes of spare hit lists a thread keeps, and bytes of its sentence set
// and hit table together.
constexpr size_t kKeptHitListBytes = size_t{64} << 20;
constexpr size_t kKeptJoinTableBytes = size_t{64} << 20;

// An empty hit list: one a join gave back on this thread, with its room,
// where there is one.
std::vector<CRetInfo> TakeHitList();
// Keeps the room of each list for TakeHitList, within the thread's bound,
// and leaves lists empty.
void GiveBackHitLists(std::vector<std::vector<CRetInfo>>& lists);

// Moves the sentence set and hit table this thread kept into a merge area
// whose own hold no memory; KeepJoinTables takes them back, emptied, or
// gives their memory back when they have grown past the bound.
void TakeJoinTables(SentenceSet& marks, SentenceHits& hits);
void KeepJoinTables(SentenceSet& marks, SentenceHits& hits);

}  // namespace qav
