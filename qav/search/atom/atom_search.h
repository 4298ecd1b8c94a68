// Atom search: the records of one query unit that continue an atom query. A
// unit with children (a partial unit form, or a unit sorted in chunks) is
// searched child by child, in up to "ThreadNum_AS" shares at once, which the
// caller's runner hands to threads it keeps.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "qav/index/format/unit_type.h"

namespace qav {

class CAtomRet;
class CAtomSearchQuery;
class CHashNode;
class CQAVEngine;
class UnitKeySamples;
struct RecordCompareContext;

// Work record of the range search of one child unit: its loaded records and
// the range of them that matches the query. The search writes only low, high
// and found; everything else it only reads.
class CAtomSearchTreadUnit {
public:
    // Fills the record and clears the found flag.
    void SetAtomSearchTreadUnit(CHashNode* unit, const unsigned char* unitRecords, uint32_t unitCount,
                                const CAtomSearchQuery* atomQuery, UnitType unitKind, uint32_t lowIndex,
                                uint32_t highIndex);

    const RecordCompareContext* context = nullptr;  // the corpus the records point into
    CHashNode* node = nullptr;
    const unsigned char* records = nullptr;
    uint32_t count = 0;
    const CAtomSearchQuery* query = nullptr;
    UnitType kind = UNIT_NONE;
    uint32_t low = 0;  // first and last matching index, once found
    uint32_t high = 0;
    uint8_t found = 0;
    // Samples of the records' beginnings, when the unit has them.
    const UnitKeySamples* samples = nullptr;
    // The matching records when they are not the run [low, high].
    std::vector<unsigned char> copied;
};

// Thread body over a CAtomSearchTreadUnit: the matching range of its records,
// found set when there is one. Returns null.
void* ATomSearchThread(void* work);

// Runs work(share) for share 0 .. shares - 1 and returns when all are done;
// share 0 on the calling thread, the others on threads the runner keeps or,
// when none is free, on the calling thread too.
using ShareRunner = void (*)(int shares, const std::function<void(int share)>& work);

// Fills atomResult (taken for this result) with the engine's runs of records
// of the query's unit that continue the query: one segment for a unit without
// children, one per child with matches, in child order, otherwise. False for
// an unknown unit, a failed load, or a unit without children that has no
// match. The result holds a use of every unit whose records it refers to.
// The children's searches are shared out through runShares; without one the
// calling thread makes them all.
bool AtomSearch(CQAVEngine& engine, const CAtomSearchQuery& query, CAtomRet& atomResult,
                ShareRunner runShares = nullptr);

}  // namespace qav
