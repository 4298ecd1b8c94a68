// The fuzz targets of the grammar library and what the drivers share: each
// target takes one input of bytes and has the shape of a libFuzzer entry.
// Two drivers run them under the sanitizers of the build: a plain mutation
// fuzzer (plain_driver.cpp, the default, built by any compiler) and, with
// clang and QZ_LIBFUZZER, libFuzzer (libfuzzer_entry.cpp).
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
    // Seeds every run replays first: sound inputs and the hostile inputs
    // that once broke the library.
    std::vector<std::string> seeds;
    // Makes further seeds at start-up (compiled files, paths of the work
    // folder, inputs too large to write out); may be null.
    std::vector<std::string> (*makeSeeds)() = nullptr;
    // Fixtures under tests/data that serve as seeds too.
    std::vector<std::string> dataSeeds = {};
};

// Registers a target at start-up.
struct Register {
    explicit Register(TargetInfo info);
};

// The target of that name, or null.
const TargetInfo* FindTarget(const std::string& name);
// "name name ...", for usage lines.
std::string TargetNames();
// The target's own seeds, the made ones, its fixtures, then those of each
// file or folder named (a folder gives each file in it).
std::vector<std::string> Seeds(const TargetInfo& target, const std::vector<std::string>& seedPaths);

// A temporary folder of the run, made once and removed at exit.
const std::string& WorkFolder();

}  // namespace zelfuzz
