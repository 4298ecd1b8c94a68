// The term directory ("WordList" path + "_dir"), written by the build beside
// the term table and the word list, so that a start maps those two files and
// reads only the terms a query asks for, instead of making a node of every
// term and a copy of every word at each start. An index without it is loaded
// whole as before.
//   header: u32 magic "QZTD", u32 version 1, u32 slot count S (a power of
//           two), u32 word count W, u64 bytes of the term table file, u64
//           bytes of the word list file, u64 postings of all terms
//   slots:  S x u64, the offset of a term's record in the term table file, 0
//           for an empty slot; a term lies in the first slot from
//           TermHash(name) & (S - 1) onwards that holds it, before an empty
//           one. A name the table holds twice is found at its first record.
//   words:  W x u64, the offset of word list entry n in the word list file
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/platform/positioned_file.h"
#include "qav/fulltext/format/term_table_file.h"

namespace qav::bm {

std::string TermDirectoryPath(const std::string& wordListPath);  // "%s_dir"

constexpr uint32_t kTermDirectoryMagic = 0x44545A51;  // "QZTD"
constexpr uint32_t kTermDirectoryVersion = 1;
constexpr size_t kTermDirectoryHeaderBytes = 40;

// The directory of the term table file and the word list file as they are
// on disk. False, with a message, when either cannot be read whole or the
// directory cannot be written.
bool WriteTermDirectory(const std::string& path, const std::string& termTablePath, const std::string& wordListPath);

// Its slots and words are read with read calls where a query asks for them
// (term_table_reads.h), as are the records they lead to.
class TermDirectory {
public:
    // Opens the directory; false, with a message naming it, when it cannot be
    // opened, or when its header, its size or the sizes of the files it
    // indexes disagree with what it says.
    bool Open(const std::string& path, const qz::PositionedFile& termTable, const qz::PositionedFile& wordList);
    void Close();
    bool loaded() const { return slots_ != 0; }

    // The term's record in termTable (the file Open was given) into *record,
    // whose views point into *bytes; false when the directory holds no
    // record of that name.
    bool FindRecord(std::string_view name, const qz::PositionedFile& termTable, std::string* bytes,
                    TermRecord* record) const;
    // Offset of word list entry number, 0 outside the words.
    uint64_t WordOffset(uint32_t number) const;
    uint32_t wordCount() const { return words_; }
    uint64_t postingCount() const { return postings_; }

private:
    // The u64 of slot number slot; 0 where it cannot be read.
    uint64_t Slot(uint64_t slot) const;

    qz::PositionedFile file_;
    uint32_t slots_ = 0;
    uint32_t words_ = 0;
    uint64_t postings_ = 0;
};

}  // namespace qav::bm
