/*
 * Gives the terms and words of an index that has a term directory through mapped files. Open maps
 * the term table and the word list, parses the table's header from memory into the counts, and
 * opens the directory over both mappings. Find and Word decode a term record or a word entry
 * straight from the mapping at the offset the directory gives.
 */
#include "qav/fulltext/engine/mapped_terms.h"

#include "qav/fulltext/format/bm_files.h"
#include "qav/fulltext/format/term_table_file.h"
#include "qav/index/base/qav_log.h"

namespace qav {

bool MappedTerms::Open(const std::string& wordListPath, bm::CHashTableBM& counts) {
    Close();
    const std::string words = bm::WordListPath(wordListPath);
    if (!termTable_.Open(wordListPath)) {
        QavLog("Error open %s\n", wordListPath.c_str());
        return false;
    }
    if (!wordList_.Open(words)) {
        QavLog("Error open %s!\n", words.c_str());
        return false;
    }
    // A result of 0 means the mapping is too short to hold the header.
    if (bm::ReadTermListHeader(termTable_.data(), termTable_.size(), counts) == 0) {
        QavLog("Error: %s is damaged: its header is cut short\n", wordListPath.c_str());
        return false;
    }
    return directory_.Open(bm::TermDirectoryPath(wordListPath), termTable_, wordList_);
}

void MappedTerms::Close() {
    directory_.Close();
    termTable_.Close();
    wordList_.Close();
}

const bm::CHashNodeBM* MappedTerms::Find(std::string_view name, bm::CHashTableBM& terms) const {
    if (const bm::CHashNodeBM* known = terms.GetHashNode(name)) return known;
    // The directory gives the record's offset in the table, or 0 when it has no such term. A
    // record that cannot be decoded at that offset also gives null, so no node is added for it.
    const uint64_t at = directory_.FindRecord(name, termTable_);
    bm::TermRecord record;
    if (at == 0 || bm::ReadTermRecord(termTable_.data(), termTable_.size(), at, &record) == 0) return nullptr;
    return &bm::AddTermRecord(terms, record);
}

bool MappedTerms::WordEntry(int32_t number, bm::WordEntryView* entry) const {
    // A negative number gets offset 0, which counts as no entry, the same as a 0 from the
    // directory.
    const uint64_t at = number < 0 ? 0 : directory_.WordOffset(static_cast<uint32_t>(number));
    return at != 0 && bm::ReadWordEntry(wordList_.data(), wordList_.size(), at, entry) != 0;
}

std::string MappedTerms::Word(int32_t number) const {
    bm::WordEntryView entry;
    return WordEntry(number, &entry) ? std::string(entry.word) : std::string();
}

float MappedTerms::Idf(int32_t number) const {
    bm::WordEntryView entry;
    return WordEntry(number, &entry) ? entry.idf : 0;
}

}  // namespace qav
