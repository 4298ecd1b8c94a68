/*
 * Gives the terms and words of an index that has a term directory by positioned reads rather than
 * mappings. Open reads only the term table's header into the given counts, then opens the
 * directory over the table and the word list. Find adds a term's node to the caller's table from
 * its record at the first look-up. Word and Idf each read one word list entry at the offset the
 * directory gives.
 */
#include "qav/fulltext/engine/directory_terms.h"

#include "qav/fulltext/format/bm_files.h"
#include "qav/fulltext/format/term_table_reads.h"
#include "qav/index/base/qav_log.h"

namespace qav {

bool DirectoryTerms::Open(const std::string& wordListPath, bm::CHashTableBM& counts) {
    // Closing first lets Open be called again; a failure part-way leaves the files opened so far
    // open until Close.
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
    if (!bm::ReadTermListHeaderAt(termTable_, counts)) {
        QavLog("Error: %s is damaged: its header is cut short\n", wordListPath.c_str());
        return false;
    }
    return directory_.Open(bm::TermDirectoryPath(wordListPath), termTable_, wordList_);
}

void DirectoryTerms::Close() {
    directory_.Close();
    termTable_.Close();
    wordList_.Close();
}

const bm::CHashNodeBM* DirectoryTerms::Find(std::string_view name, bm::CHashTableBM& terms) const {
    // A term already added is returned without a read, so a term looked up again costs no file
    // access.
    if (const bm::CHashNodeBM* known = terms.GetHashNode(name)) return known;
    std::string bytes;
    bm::TermRecord record;
    return directory_.FindRecord(name, termTable_, &bytes, &record) ? &bm::AddTermRecord(terms, record) : nullptr;
}

bool DirectoryTerms::WordEntry(int32_t number, std::string* bytes, bm::WordEntryView* entry) const {
    // A negative number gets offset 0, which the check below takes as no entry, like a 0 from the
    // directory.
    const uint64_t at = number < 0 ? 0 : directory_.WordOffset(static_cast<uint32_t>(number));
    return at != 0 && bm::ReadWordEntryAt(wordList_, at, bytes, entry);
}

std::string DirectoryTerms::Word(int32_t number) const {
    std::string bytes;
    bm::WordEntryView entry;
    return WordEntry(number, &bytes, &entry) ? std::string(entry.word) : std::string();
}

float DirectoryTerms::Idf(int32_t number) const {
    std::string bytes;
    bm::WordEntryView entry;
    return WordEntry(number, &bytes, &entry) ? entry.idf : 0;
}

}  // namespace qav
