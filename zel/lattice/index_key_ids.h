// Process-wide numbers of unit index keys ("key=value"): a text that is
// asked about again and again (a condition item, a fixed key such as
// "Type=Word") is numbered once, and a lattice finds its set by the number
// (CLattice::IndexSetOf) instead of hashing the text. Safe on any thread;
// a text keeps its number for the life of the process.
#pragma once

#include <cstddef>
#include <string_view>

namespace zel {

int IndexKeyId(std::string_view indexKey);
// The same for a key that sentences bring rather than a rule base (a word's
// tag): a key not numbered yet is numbered only while the process holds
// fewer than limit numbers, and gets -1 after, so that input cannot grow
// the numbers without end.
int IndexKeyIdWithin(std::string_view indexKey, size_t limit);

}  // namespace zel
