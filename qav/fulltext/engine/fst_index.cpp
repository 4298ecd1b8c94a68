/*
 * Loads the transducer's word array either from its file, counting whole 4-byte words, or from a
 * vector that replaces the file.
 */
#include "qav/fulltext/engine/fst_index.h"

#include "qav/fulltext/format/bm_files.h"

namespace qav {

bool FSTIndex::BytesInit(const std::string& prefix) {
    m_Words.clear();
    m_nByteLength = 0;
    if (!m_File.Open({bm::TransducerPath(prefix)})) return false;
    const uint64_t words = m_File.file(0).size() / 4;
    // The count must fit the u32 m_nByteLength; for example, a 10-byte file gives 2 words.
    if (words >= UINT32_MAX) {
        m_File.Close();
        return false;
    }
    m_nByteLength = static_cast<uint32_t>(words);
    return true;
}

void FSTIndex::SetWords(std::vector<uint32_t> words) {
    m_File.Close();
    m_Words = std::move(words);
    m_nByteLength = static_cast<uint32_t>(m_Words.size());
}

}  // namespace qav
