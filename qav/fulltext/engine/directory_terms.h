// The term table and the word list of an index that has a term directory,
// read through it: a start reads only their headers, and a term or a word is
// read with read calls when a query first asks for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/platform/positioned_file.h"
#include "qav/fulltext/format/term_directory.h"
#include "qav/fulltext/format/term_table.h"
#include "qav/fulltext/format/term_table_file.h"

namespace qav {

class DirectoryTerms {
public:
    // Opens the term table at wordListPath, its word list and their
    // directory, and reads the table's document and field counts into
    // counts. False, with a message naming the file, when one cannot be
    // opened or disagrees with the directory.
    bool Open(const std::string& wordListPath, bm::CHashTableBM& counts);
    void Close();
    bool loaded() const { return directory_.loaded(); }

    // The term's node in terms, added from its record at the first look-up;
    // null when the index has no such term or its record is damaged. Callers
    // serialize look-ups into one table.
    const bm::CHashNodeBM* Find(std::string_view name, bm::CHashTableBM& terms) const;
    // Word and idf of word list entry number; empty and 0 outside the list
    // or for a damaged entry.
    std::string Word(int32_t number) const;
    float Idf(int32_t number) const;
    uint64_t postingCount() const { return directory_.postingCount(); }

private:
    bool WordEntry(int32_t number, std::string* bytes, bm::WordEntryView* entry) const;

    qz::PositionedFile termTable_;
    qz::PositionedFile wordList_;
    bm::TermDirectory directory_;
};

}  // namespace qav
