// JSON texts in GBK for a parser that reads bytes. A GBK character may end
// in the byte 0x5C, the JSON escape character: read as bytes, 誠 (D5 5C)
// before a closing quote escapes the quote, and before "n" becomes a line
// break. The parser must see such a trail byte written as the escape "\\",
// which it reads back as the byte itself.
#pragma once

#include <string>
#include <string_view>

namespace qz {

enum class DoubledTrails {
    kEscape,  // a backslash after the trail byte is JSON's own, as any other
    kKeep,    // a backslash right after it doubles it, as hand-written files
              // had to: the two stand for the trail byte
};

// The GBK JSON text with each trail byte 0x5C of a two-byte character
// written as "\\"; the rest as it is.
std::string EscapeGbkTrailBackslashes(std::string_view gbkJson, DoubledTrails doubled);

}  // namespace qz
