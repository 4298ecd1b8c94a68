// Where a reader of a binary index file stopped, and the line that says why
// after its "Error open" message: a file cut short, grown or damaged tells
// its size against what its own counts ask for.
#pragma once

#include <cstdint>
#include <string>

namespace qav {

struct ReadStop {
    // The error of an open that failed; 0 once the file is open.
    int open_error = 0;
    uint64_t size = 0;  // the file's bytes
    // The section being read ("units", "words"...) and its count from the
    // header; entry 0 is the count itself, entry count + 1 what follows the
    // last entry.
    const char* section = "entries";
    uint64_t count = 0;
    uint64_t entry = 0;
    uint64_t at = 0;  // the byte where that entry (or count) starts

    void Begin(const char* name, uint64_t countAt) {
        section = name;
        count = 0;
        entry = 0;
        at = countAt;
    }
    void Entry(uint64_t number, uint64_t byte) {
        entry = number;
        at = byte;
    }
};

// The reason, one line without its "\n", naming path.
std::string ReadStopReason(const std::string& path, const ReadStop& stop);

}  // namespace qav
