// The order of a ranked page of every document: larger score first, and
// documents of equal score in the order they were given (a stable sort by
// score), found without comparing the documents themselves.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "qav/fulltext/search/bm_kept_array.h"

namespace qav {

// A key whose unsigned order is the descending order of the score: equal
// scores have equal keys (0 and -0 included), a larger score a smaller key.
inline uint32_t DescendingScoreKey(float score) {
    uint32_t bits = 0;
    if (score != 0) std::memcpy(&bits, &score, sizeof bits);
    // The float's order as unsigned bits: negatives reversed below positives.
    const uint32_t ascending = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
    return ~ascending;
}

// Sorts keys whose upper 32 bits are DescendingScoreKey and lower 32 bits the
// document's place, by their upper half and stably. A page of every document
// sorts thousands of documents: a radix sort of three 11-bit digits, skipping
// a digit every key shares, costs a fraction of a comparison sort's
// mispredicted branches and moves of whole documents. A few keys are sorted
// whole, which is the same order since the places differ.
void SortScoreKeys(BMKeptArray<uint64_t>* keys);

// Puts docs (a vector of documents, each with a float member score) in the
// order of a stable sort by score, larger first, in place.
template <typename Docs>
void OrderByScore(Docs& docs) {
    using Doc = typename Docs::value_type;
    BMKeptArray<uint64_t> keys(docs.size());
    for (size_t i = 0; i < docs.size(); ++i)
        keys[i] = uint64_t{DescendingScoreKey(docs[i].score)} << 32 | static_cast<uint32_t>(i);
    SortScoreKeys(&keys);
    // The document of place key[at] goes to at. Each cycle of that
    // permutation is followed with one document held aside, and a place done
    // is marked by a key that names itself: no second list of documents.
    const auto from = [&keys](size_t at) { return static_cast<size_t>(static_cast<uint32_t>(keys[at])); };
    for (size_t start = 0; start < docs.size(); ++start) {
        if (from(start) == start) continue;
        Doc held = std::move(docs[start]);
        size_t at = start;
        for (size_t next = from(at); next != start; at = next, next = from(at)) {
            docs[at] = std::move(docs[next]);
            keys[at] = at;
        }
        docs[at] = std::move(held);
        keys[at] = at;
    }
}

}  // namespace qav
