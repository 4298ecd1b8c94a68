// Process-wide numbers of unit index keys ("key=value"): a text that is
// asked about again and again (a condition item, a fixed key such as
// "Type=Word") is numbered once, and a lattice finds its set by the number
// (CLattice::IndexSetOf) instead of hashing the text. Safe on any thread;
// a text keeps its number for the life of the process.
#pragma once

#include <string_view>

namespace zel {

int IndexKeyId(std::string_view indexKey);

}  // namespace zel
