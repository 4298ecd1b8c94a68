// The grammar engine the fuzz targets run on: a small rule base compiled and
// started once per process, and a lattice to run it on.
#pragma once

#include <string>

namespace zelfuzz {

// The rule-base lists of the runs (UTF-8; compiled as GBK): noun phrases, a
// verb-object relation, a word-table condition and a code network MAIN; and
// apart from them, so that no run of the others meets it, an endless action
// LOOP for the server's bounded route.
extern const char kRuleList[];
extern const char kLoopList[];
// The bounds of the server's routes in the runs, well below the 10 s an
// input may take: rule actions of "/zel" and posted code of "/runlua".
constexpr int kActionTimeLimitMs = 500;
constexpr int kPostedCodeTimeLimitMs = 1000;

// Compiles the lists into the work folder and starts the library from a
// configuration naming it; once. Answers the lattice handle of the runs.
void* Engine();
// Writes bytes to a file of the work folder and answers its path.
std::string WriteWorkFile(const std::string& name, const std::string& bytes);
// The input as a text (cut at its first zero byte, as C callers pass it).
std::string AsText(const uint8_t* data, size_t size);

}  // namespace zelfuzz
