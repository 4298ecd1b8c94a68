// A text written as a JSON string into an answer being built, without a
// document tree in between.
#pragma once

#include <string>
#include <string_view>

namespace zel {

// Appends text in double quotes: '"' and '\' escaped with a backslash, the
// control characters 0x08-0x0A, 0x0C and 0x0D as \b \t \n \f \r, the other
// ones below 0x20 as \u00xx (lower-case hex); all else as it is. Bytes that
// are not well-formed UTF-8 (an overlong form, a surrogate, past U+10FFFF,
// a cut-off sequence) become U+FFFD each, a sequence cut off by a byte that
// may begin one giving that byte a fresh start.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace zel
