// The loaded document-name transducer: its word array as the builder wrote it,
// from its file, opened by the start and mapped when a search first looks a
// name up (mapped_on_use.h), or given in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/platform/byte_codec.h"
#include "common/platform/mapped_on_use.h"

namespace qav {

class FSTIndex {
public:
    // Opens "%s.BYTE" of prefix as u32 words (bytes after the last whole
    // word are ignored); false when the file does not open.
    bool BytesInit(const std::string& prefix);
    // The words in memory instead of a file.
    void SetWords(std::vector<uint32_t> words);

    // Word i; 0 from m_nByteLength on, and for every word of a file that
    // cannot be mapped.
    uint32_t Word(size_t i) const {
        if (i >= m_nByteLength) return 0;
        if (!m_Words.empty()) return m_Words[i];
        const unsigned char* bytes = m_File.Mappings()[0].data();
        return bytes ? qz::bytes::Load<uint32_t>(bytes + 4 * i) : 0;
    }

    uint32_t m_nByteLength = 0;  // words

private:
    qz::MappedOnUse m_File;
    std::vector<uint32_t> m_Words;
};

}  // namespace qav
