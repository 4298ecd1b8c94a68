// The sentence files of the grammar benchmarks: one sentence a line, read as
// bytes, empty lines left out. Shared by the drivers of bench/ and those of
// tests/bench, which read the same files.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace bench {

inline std::vector<std::string> SentenceLines(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace bench
