/*
 * Loads a mapped word-list file into m_Entries, each entry numbered by its place in the file, and
 * answers lookups of a word or its idf by that number. WordListInit must run before the lookups.
 * It empties the list first, and every failing path leaves the list empty.
 */
#include "qav/fulltext/engine/word_list.h"

#include "common/platform/byte_codec.h"
#include "common/platform/mapped_file.h"
#include "qav/index/base/qav_log.h"

namespace qav {

bool CWordListBM::WordListInit(const std::string& path) {
    m_Entries.clear();
    qz::MappedFile file;
    if (!file.Open(path)) {
        QavLog("Error open %s!\n", path.c_str());
        return false;
    }
    const unsigned char* count = file.At(0, 4);
    // Each entry takes at least 12 bytes: a count beyond that is damage.
    if (!count || qz::bytes::Load<uint32_t>(count) > (file.size() - 4) / 12) return false;
    m_Entries.resize(qz::bytes::Load<uint32_t>(count));
    size_t offset = 4;
    for (bm::WordEntryBM& entry : m_Entries) {
        bm::WordEntryView view;
        // ReadWordEntry returns the offset just past the entry, or 0 when the entry cannot be
        // read. Each entry is read from where the previous one ended, starting after the 4-byte
        // count.
        offset = bm::ReadWordEntry(file.data(), file.size(), offset, &view);
        if (offset == 0) {
            m_Entries.clear();
            return false;
        }
        entry.word.assign(view.word);
        entry.termNumber = view.termNumber;
        entry.idf = view.idf;
    }
    return true;
}

std::string CWordListBM::No2Word(int32_t number) const {
    // A number out of range, negative ones included, gives an empty word here and an idf of 0
    // below, so neither lookup can read outside the list.
    if (number < 0 || static_cast<size_t>(number) >= m_Entries.size()) return {};
    return m_Entries[static_cast<size_t>(number)].word;
}

float CWordListBM::No2Idf(int32_t number) const {
    if (number < 0 || static_cast<size_t>(number) >= m_Entries.size()) return 0;
    return m_Entries[static_cast<size_t>(number)].idf;
}

}  // namespace qav
