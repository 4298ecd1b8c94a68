// The length of every hit of a text search whose records give the hit's start
// (the text after its anchor), where the word list makes that length one
// word: a join can then test the partner's place of a record before it reads
// the corpus's words, also under a relation that places the partner by the
// hit's end.
#pragma once

#include <cstdint>

#include "qav/index/format/record_compare.h"
#include "qav/search/atom/atom_query.h"

namespace qav {

// The length MakeRetInfo gives every hit of query's records: its words with
// the waves around them. False where the text may cover more than one word:
// a hit's words spell the text together, so every word but the last is a
// proper beginning of it (an empty word among them), and a word list
// holding one such beginning leaves the count to the corpus's words.
bool OneWordHitLength(const RecordCompareContext& corpus, const CAtomSearchQuery& query, uint8_t& length);

}  // namespace qav
