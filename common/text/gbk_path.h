// Paths whose names are GBK text. Both "/" and "\" part a path, but a GBK
// character may end in the byte 0x5C (誠 D5 5C, 謀, 乗): that byte belongs to
// the character and parts nothing. "/" (0x2F) is never a trail byte.
#pragma once

#include <string>
#include <string_view>

namespace qz {

// Where the last separator of path stands, stepping by GBK characters;
// npos when it has none.
size_t GbkLastPathSeparator(std::string_view path);

// Whether path ends in a separator of its own (not in a trail byte 0x5C).
bool GbkEndsWithPathSeparator(std::string_view path);

// The last name of path: what follows its last separator, or all of it.
std::string GbkPathFileName(std::string_view path);

}  // namespace qz
