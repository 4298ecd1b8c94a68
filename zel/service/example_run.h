// An example run: a JSON file with a word-table source ("tab"), a rule source
// ("fsa"), Lua code ("lua") and an optional configuration ("cfg") unpacked
// into a work folder, built by the running program started again and run
// with its print output copied to a file.
#pragma once

namespace zel {

// The environment entry by which the server starts an example run as posted
// code: its value is the run's time limit in milliseconds.
constexpr char kExampleTimeLimitVariable[] = "ZEL_EXAMPLE_TIME_LIMIT_MS";

// folder null: "./work". With a timeLimitMs above 0 the example is code from
// outside: its builds and its code together get that long, and the code runs
// in the bounds of posted code (posted_code_bounds.h); otherwise the code has
// the full Lua libraries. False when the example did not run to its end: it
// cannot be read or is no example (said where the library's errors go), its
// folders cannot be made, its time passed or its code raised an error.
bool run_example(const char* exampleFile, const char* outputFile, const char* folder, int timeLimitMs);

}  // namespace zel
