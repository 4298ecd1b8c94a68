// Word-length records of a word list that no table lookup reads: 16-bit
// per-character length tables for table items, and byte planes that hold,
// for each character (or pair of characters) at a place of a word, the
// longest word seen there, written to a file as a pair of buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zel/rules/format/table_format.h"

namespace zel {

class CTableItem;

// SetHZInfoEx for the key of a word-table item.
void SetHZInfo(const CTableItem& item, std::vector<uint16_t>& table, bool fromEnd);

// A length buffer: kCharPlanes planes of 65,536 entries, one per 16-bit
// value (lead << 8 | trail) of the first to fourth character of a word (the
// last to fourth-to-last from the end), then a pair plane of kHZNumTotal x
// kHZNumTotal entries indexed by kHZNumTotal x first ordinal + second
// ordinal. Each entry keeps the longest length, in characters (at most 255),
// of what was recorded there.
constexpr int kCharPlanes = 4;
constexpr size_t kCharPlaneSize = 65536;
constexpr size_t kPairPlaneSize = static_cast<size_t>(kHZNumTotal) * kHZNumTotal;
constexpr size_t kLengthBufferSize = kCharPlanes * kCharPlaneSize + kPairPlaneSize;

// Records text (GBK) from its start, or with fromEnd from its end: its first
// characters in the character planes, its first two characters and the
// rest of it after them in the pair plane. A buffer of another size, and
// text with a one-byte character among the characters read, change
// nothing there.
void SetHZInfo(std::string_view text, std::vector<uint8_t>& buffer, bool fromEnd);
// Character plane k gets the word's length at the value of its k-th
// character, for the first kCharPlanes characters.
void SetFirstPart(std::string_view text, std::vector<uint8_t>& buffer, bool fromEnd);
// The pair plane gets the word's length at its first two characters.
void SetFirstTwo(std::string_view text, std::vector<uint8_t>& buffer, bool fromEnd);
// The pair plane gets the length of the rest of the word at its third and
// fourth characters (words of at least four characters).
void SetSecondTwo(std::string_view text, std::vector<uint8_t>& buffer, bool fromEnd);

// u32 n, then n bytes of buffer1 and n bytes of buffer2; false when the
// file cannot be written or a buffer holds fewer than n bytes.
bool Write2File(const std::string& path, const std::vector<uint8_t>& buffer1, const std::vector<uint8_t>& buffer2,
                uint32_t n);

}  // namespace zel
