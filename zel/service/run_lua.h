// Runs a Lua file in a lattice of its own, as the "-lua" mode does.
#pragma once

#include <chrono>

namespace zel {

// Loads and runs the file with all results kept; a load or run error is
// printed (where the library's errors go) and, while the print copy file is
// open, written there with a line end. false after such an error.
bool RunLua(const char* file);
// RunLua for code from outside: it runs in the bounds of posted code with
// the deadline, and a passed bound is printed (and copied) as a line; false
// then too.
bool RunBoundedLua(const char* file, std::chrono::steady_clock::time_point deadline);

}  // namespace zel
