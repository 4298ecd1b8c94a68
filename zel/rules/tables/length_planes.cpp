/*
 * Keeps the longest word length seen at each of a word's first four characters (from the start, or
 * with fromEnd from the end) and at two pairs of its characters, all in one flat byte buffer, and
 * writes two such buffers to a file. SetHZInfo runs the three recorders on the same buffer. Each
 * checks the buffer's size itself, and an entry only ever grows.
 */
#include "zel/rules/tables/length_planes.h"

#include <algorithm>

#include "common/platform/byte_codec.h"
#include "common/platform/file_handle.h"
#include "zel/rules/tables/table.h"

namespace zel {
namespace {

// The k-th character of text counted from its start (or end); false when
// the text has fewer characters.
bool CharAt(std::string_view text, size_t k, bool fromEnd, std::string_view& c) {
    // Two bytes make one character, and a last odd byte is not counted: 5 bytes give 2 characters.
    const size_t chars = text.size() / 2;
    if (k >= chars) return false;
    // From the end, k = 0 is the last two bytes: for 6 bytes and k = 1, bytes 2 and 3.
    c = fromEnd ? text.substr(text.size() - 2 * (k + 1), 2) : text.substr(2 * k, 2);
    return true;
}

void Raise(std::vector<uint8_t>& buffer, size_t entry, size_t length) {
    uint8_t& cell = buffer[entry];
    // Keeps the larger of the entry and the length capped at 255, so a shorter word never lowers
    // an entry.
    cell = static_cast<uint8_t>(std::max<size_t>(cell, std::min<size_t>(length, 0xFF)));
}

// Records length in the pair plane at the characters k and k + 1.
void SetPair(std::string_view text, size_t k, size_t length, std::vector<uint8_t>& buffer, bool fromEnd) {
    std::string_view a, b;
    if (buffer.size() != kLengthBufferSize || !CharAt(text, k, fromEnd, a) || !CharAt(text, k + 1, fromEnd, b))
        return;
    const uint32_t first = GetHZNo(a), second = GetHZNo(b);
    // A character outside the ordinal range has no row or column in the pair plane and is skipped.
    if (first >= static_cast<uint32_t>(kHZNumTotal) || second >= static_cast<uint32_t>(kHZNumTotal)) return;
    Raise(buffer, kCharPlanes * kCharPlaneSize + static_cast<size_t>(first) * kHZNumTotal + second, length);
}

}  // namespace

void SetHZInfo(const CTableItem& item, std::vector<uint16_t>& table, bool fromEnd) {
    SetHZInfoEx(item.key, table, fromEnd);
}

void SetFirstPart(std::string_view text, std::vector<uint8_t>& buffer, bool fromEnd) {
    if (buffer.size() != kLengthBufferSize) return;
    const size_t length = text.size() / 2;
    std::vector<size_t> entries;
    std::string_view c;
    // All entries are gathered before any is raised, so a one-byte character among the first four
    // leaves every character plane unchanged.
    for (size_t k = 0; k < static_cast<size_t>(kCharPlanes) && CharAt(text, k, fromEnd, c); ++k) {
        const unsigned char lead = static_cast<unsigned char>(c[0]), trail = static_cast<unsigned char>(c[1]);
        if (lead < 0x80) return;
        entries.push_back(k * kCharPlaneSize + (static_cast<size_t>(lead) << 8 | trail));
    }
    for (size_t entry : entries) Raise(buffer, entry, length);
}

void SetFirstTwo(std::string_view text, std::vector<uint8_t>& buffer, bool fromEnd) {
    SetPair(text, 0, text.size() / 2, buffer, fromEnd);
}

void SetSecondTwo(std::string_view text, std::vector<uint8_t>& buffer, bool fromEnd) {
    const size_t length = text.size() / 2;
    // For a 5-character word, the pair of its third and fourth characters gets 3.
    if (length >= 4) SetPair(text, 2, length - 2, buffer, fromEnd);
}

void SetHZInfo(std::string_view text, std::vector<uint8_t>& buffer, bool fromEnd) {
    SetFirstPart(text, buffer, fromEnd);
    SetFirstTwo(text, buffer, fromEnd);
    SetSecondTwo(text, buffer, fromEnd);
}

bool Write2File(const std::string& path, const std::vector<uint8_t>& buffer1, const std::vector<uint8_t>& buffer2,
                uint32_t n) {
    // This is checked before the file is opened, so a short buffer leaves any existing file
    // untouched.
    if (buffer1.size() < n || buffer2.size() < n) return false;
    qz::FileHandle file = qz::OpenFile(path, "wb");
    if (!file) return false;
    std::string count;
    qz::bytes::Append<uint32_t>(count, n);
    fwrite(count.data(), 1, count.size(), file.get());
    fwrite(buffer1.data(), 1, n, file.get());
    fwrite(buffer2.data(), 1, n, file.get());
    return qz::CloseFile(file);
}

}  // namespace zel
