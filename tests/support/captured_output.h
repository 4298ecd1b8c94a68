// What the process writes to standard output while an object of this class
// lives, read back: the log of a service is its standard output.
#pragma once

#include <cstdio>
#include <string>

namespace qztest {

class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Ends the capture and answers what was written.
    std::string Text();

private:
    void Restore();

    int saved_ = -1;
    FILE* file_ = nullptr;
};

// How many times part occurs in text, overlapping ones too.
size_t CountOccurrences(const std::string& text, const std::string& part);

}  // namespace qztest
