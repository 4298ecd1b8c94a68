// Writing the unit index of a build: every unit of the unit list with the
// records written for it, the chunk units, and the complex units.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qav/index/build/complex_units.h"
#include "qav/index/engine/hash_table.h"
#include "qav/index/format/word_list.h"

namespace qav {

// Where the records of a listed unit lie, and how many were written.
struct UnitRegion {
    int64_t offset = 0;
    int32_t written = 0;
    uint8_t file_no = 0;
};
// The regions of the units of the unit list as they stand: offset and file
// from the list, the records written as the merged unit hash counts them.
std::vector<UnitRegion> UnitRegions(const CWordList& units, const CHashTable& merged);
// The complex units of the unit list and the chunk list. Units join complex
// keys while their counted occurrences exceed minCountForComplex. Reads the
// units' texts, types and counts only.
ComplexUnitMap ComplexUnitsOf(const CWordList& units, const CWordList& chunks, int32_t minCountForComplex);
// Writes the units of the unit list in their regions, the chunk units and
// the complex units, which complex() gives once the units are written, as
// the unit index at path and its text view at textPrefix + "_txt"; false
// when a file cannot be created or written.
bool WriteUnitIndex(const std::string& path, const std::string& textPrefix, const CWordList& units,
                    const std::vector<UnitRegion>& regions, const CWordList& chunks,
                    const std::function<ComplexUnitMap()>& complex);

// Writes the lookup file of the unit index at unitIndexPath beside it
// (unit_lookup_file.h), made as a start would make its unit table from the
// file; false when either file cannot be read or written.
bool WriteUnitLookup(const std::string& unitIndexPath);

// The three above at once: sideBySide gathers the complex units on a thread
// of their own while the units' regions are looked up.
bool WriteUnitIndexStage(const std::string& path, const std::string& textPrefix, const CWordList& units,
                         const CHashTable& merged, const CWordList& chunks, int32_t minCountForComplex,
                         bool sideBySide);

}  // namespace qav
