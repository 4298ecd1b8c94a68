/*
 * Finds the line of the first zero byte in a text or file and words the refusal; the file is read
 * in 64 KiB blocks, each searched as text, with line feeds counted block by block so line numbers
 * carry across blocks.
 */
#include "common/text/zero_bytes.h"

#include <algorithm>
#include <cstdio>

#include "common/platform/file_handle.h"

namespace qz {

size_t ZeroByteLineOfText(std::string_view text) {
    const size_t at = text.find('\0');
    if (at == std::string_view::npos) return 0;
    // The line is one more than the line feeds before the zero byte: "a\nb\0" gives 2.
    return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

size_t ZeroByteLineOfFile(const std::string& path) {
    FileHandle file = OpenFile(path, "rb");
    if (!file) return 0;
    char block[65536];
    size_t lines = 0, n;
    while ((n = std::fread(block, 1, sizeof block, file.get())) > 0) {
        const std::string_view read(block, n);
        // A nonzero line ends the search, offset by the line feeds of earlier blocks.
        if (const size_t line = ZeroByteLineOfText(read)) return lines + line;
        lines += static_cast<size_t>(std::count(read.begin(), read.end(), '\n'));
    }
    return 0;
}

std::string ZeroByteMessage(const std::string& file, size_t line) {
    return file + " line " + std::to_string(line) + " holds a zero byte, which a text file cannot hold";
}

}  // namespace qz
