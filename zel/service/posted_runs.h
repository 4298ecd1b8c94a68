// What a sandbox worker of the grammar server runs for a client: posted Lua
// code in a lattice of its own, or a posted example with the grammar
// program, both in the bounds of posted code; the answers are the texts the
// client gets.
#pragma once

#include <string>

namespace zel {

// The answer of posted code (a body in UTF-8 is run as GBK and answered in
// UTF-8; any other body is taken for GBK and answered in GBK): what it wrote
// with WebPrint, cut at a whole line below one megabyte, then a line with
// its error if it raised one and a line for each bound it passed.
std::string AnswerPostedLua(const std::string& body, int timeLimitMs);

// Runs the example with "-run" of program in the work folder "./work_<port>"
// (made when missing, emptied when past its budget): the builds and the code
// together get timeLimitMs, and a run still going two seconds later is
// killed with its builds. The answer is its print output in UTF-8, ending
// with a line that says which bound the run passed, or why it failed.
std::string AnswerPostedExample(const std::string& example, const std::string& port, const std::string& program,
                                int timeLimitMs);

// What posted code may write to one file beyond the size its standard
// output already has (a log file): what it prints goes there.
long long PostedCodeFileBytes();
// No file an example writes (its print output, its built tables and rules)
// may grow past this.
constexpr long long kExampleFileBytes = 64LL << 20;
// How long an example's program may take to start before its time limit
// counts against it too.
constexpr int kExampleStartGraceMs = 2000;

// "error: " and the head of the GBK error text, in the answer's encoding.
std::string ErrorLine(std::string error, bool utf8, const char* lineEnd);

}  // namespace zel
