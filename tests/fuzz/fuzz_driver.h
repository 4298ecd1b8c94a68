// A plain mutation fuzzer for the grammar library: each target takes one
// input of bytes; the driver mutates seed inputs and runs the target on each
// under the sanitizers of the build. A target's function has the shape of a
// libFuzzer entry, so the same targets could be linked with -fsanitize=fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelfuzz {

using Target = void (*)(const uint8_t* data, size_t size);

struct TargetInfo {
    const char* name;
    Target run;
    // Words the mutator inserts (rule syntax, JSON keys, function names).
    std::vector<std::string> dictionary;
    // Seeds used when no seed folder is given.
    std::vector<std::string> seeds;
    // Makes further seeds at start-up (compiled files, say); may be null.
    std::vector<std::string> (*makeSeeds)() = nullptr;
};

// Registers a target at start-up.
struct Register {
    explicit Register(TargetInfo info);
};

// A temporary folder of the run, made once and removed at exit.
const std::string& WorkFolder();

}  // namespace zelfuzz
