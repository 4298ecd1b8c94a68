// The "zel" program's modes, reached through the exported main of both the
// program and the library.
#pragma once

#include <cstdio>

namespace zel {

extern const char kZelVersion[];

// Runs the mode argv[1] selects; the process's exit status.
int ZelMain(int argc, char** argv);
// Every mode on a line of its own, and the exit statuses.
void PrintUsage(const char* program, FILE* stream = stdout);
// Says that mode argv[1] was given too few or too many arguments, with the
// usage, on standard error; the mode's failing status.
int WrongArgumentCount(char** argv);
// A whole decimal number from low to high in value, or false after saying
// on standard error that the text is none, naming it as what.
bool WholeNumberOrSay(const char* text, const char* what, long low, long high, int& value);
// Builds the word tables of source into folder/<base>table.idx and .dat,
// <base> being the source's file name without its extension.
bool TableIdx2(const char* source, const char* folder);

}  // namespace zel
