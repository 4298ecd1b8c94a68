// Whole-text conversions between UTF-8 and GBK (through UCS-2) for the query
// runners, with the length limits of the query road.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qav {

// A limit that keeps the whole text.
constexpr size_t kWholeText = SIZE_MAX;

// The GBK form of a UTF-8 text, cut after the last whole character that fits
// in maxBytes.
std::string QavUtf8ToGbk(std::string_view utf8, size_t maxBytes);

// The UTF-8 form of a GBK text; only its first maxChars characters are
// converted.
std::string QavGbkToUtf8(std::string_view gbk, size_t maxChars);

// A text that may be in either encoding (a translator's message names its
// script in UTF-8 and may quote the GBK query): valid UTF-8 as it is, any
// other as GBK, of which only the first maxChars characters are converted.
std::string QavTextInUtf8(std::string_view text, size_t maxChars);

// Most bytes of UTF-8 that one byte of a text becomes (a byte read alone may
// stand for a character of three).
constexpr size_t kUtf8BytesPerTextByte = 3;
// QavTextInUtf8(text, kWholeText) written at out, which has room for
// kUtf8BytesPerTextByte bytes for each byte of text and a NUL after them;
// its length.
size_t QavTextInUtf8Into(std::string_view text, char* out);

// The length of the longest prefix of a GBK text that ends on a character
// boundary and is at most maxBytes long. Unlike GbkPrefixLength
// (common/text/gbk_char.h) it steps as the converters of common/text/encoding.h read
// GBK, by the lead byte alone, and drops a lead byte that ends the text: what
// it cuts is converted, and must be cut where the converters see a boundary.
size_t QavGbkPrefixLength(std::string_view gbk, size_t maxBytes);

}  // namespace qav
