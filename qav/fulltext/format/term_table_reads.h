// The term table file and the word list (term_table_file.h) read a record at
// a time with read calls into a small buffer, for a start and a query that
// ask for a few records of them: a mapped page read for the first time costs
// a fault, which on some virtual machines outweighs a read call many times.
#pragma once

#include <cstdint>
#include <string>

#include "common/platform/positioned_file.h"
#include "qav/fulltext/format/term_table_file.h"

namespace qav::bm {

// ReadTermListHeader over the file's first bytes; false where it gives 0.
bool ReadTermListHeaderAt(const qz::PositionedFile& file, CHashTableBM& table);
// The term record at offset into *record, whose views point into *bytes;
// false where ReadTermRecord gives 0 for the file's bytes.
bool ReadTermRecordAt(const qz::PositionedFile& file, uint64_t offset, std::string* bytes, TermRecord* record);
// The word list entry at offset into *entry, whose word points into *bytes;
// false where ReadWordEntry gives 0 for the file's bytes.
bool ReadWordEntryAt(const qz::PositionedFile& file, uint64_t offset, std::string* bytes, WordEntryView* entry);

}  // namespace qav::bm
