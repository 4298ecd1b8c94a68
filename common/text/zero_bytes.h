// Configurations and word lists are text read a line at a time into C
// strings, where a zero byte would silently end a line's text there ("ab",
// zero byte, "cd" would be read as the word "ab"). Their readers refuse such
// a file instead and name the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qz {

// The line (from 1) of the first zero byte of text; 0 when it holds none.
size_t ZeroByteLineOfText(std::string_view text);
// The same for the file at path; 0 also when it cannot be read.
size_t ZeroByteLineOfFile(const std::string& path);

// "FILE line N holds a zero byte, which a text file cannot hold".
std::string ZeroByteMessage(const std::string& file, size_t line);

}  // namespace qz
