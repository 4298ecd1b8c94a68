// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF. A
// lenient decoder reads the overlong C0 AF as "/", which would let a client
// slip query syntax past a check made on the bytes.
#pragma once

#include <string>
#include <string_view>

namespace qz {

bool IsValidUtf8(std::string_view text);

// A byte that goes on a character begun before it.
inline bool IsUtf8ContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The length of the longest beginning of text, at most maxBytes long, that
// cuts no character in two (the whole text when it fits).
size_t Utf8PrefixLength(std::string_view text, size_t maxBytes);

// The length of the valid sequence at text[at] (< text.size()); otherwise
// -n, n the bytes of the broken sequence there (at least 1): a byte that
// begins none, or a lead with the continuation bytes that fit it before the
// first that does not (or the text's end).
int Utf8SequenceAt(std::string_view text, size_t at);

// The text with every byte that starts no valid sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

}  // namespace qz
