// The loaded document-name transducer: its word array as the builder wrote it,
// mapped from its file (a start reads none of it) or given in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/platform/byte_codec.h"
#include "common/platform/mapped_file.h"

namespace qav {

class FSTIndex {
public:
    // Maps "%s.BYTE" of prefix as u32 words (bytes after the last whole word
    // are ignored); false when the file does not map.
    bool BytesInit(const std::string& prefix);
    // The words in memory instead of a file.
    void SetWords(std::vector<uint32_t> words);

    // Word i; 0 from m_nByteLength on.
    uint32_t Word(size_t i) const {
        if (i >= m_nByteLength) return 0;
        return m_File.data() ? qz::bytes::Load<uint32_t>(m_File.data() + 4 * i) : m_Words[i];
    }

    uint32_t m_nByteLength = 0;  // words

private:
    qz::MappedFile m_File;
    std::vector<uint32_t> m_Words;
};

}  // namespace qav
