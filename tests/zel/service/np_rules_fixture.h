// A rule list compiled into a temporary folder, the library started on it
// and one lattice made: what the tests that run rules through the exported
// functions share; NpRulesFixture does it for the rule base of
// tests/data/golden/np_rules.txt and its real sentences.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "include/zellib.h"
#include "support/test_support.h"
#include "zel/service/start_state.h"

namespace zel {

// The little-endian 32-bit number at p of an encoded match record.
inline int32_t Int32At(const char* p) {
    uint32_t value = 0;
    std::memcpy(&value, p, 4);
    return static_cast<int32_t>(value);
}

class CompiledRulesFixture : public ::testing::Test {
protected:
    // Compiles rules (UTF-8) as the list fileName and starts the library on
    // the result with one lattice; configLines are further entries of the
    // configuration.
    void Start(const std::string& rules, const char* fileName, const std::string& configLines = "") {
        g_psFSAPath.clear();
        const std::string source = dir.file(fileName);
        qztest::WriteFile(source, qztest::Gbk(rules));
        {
            const qztest::WorkingFolder compiling(dir.path());
            ASSERT_TRUE(RuleIdx2(source.c_str(), dir.path().c_str()));
        }
        const std::string config = dir.file("zel.cfg");
        qztest::WriteFile(config, "FSA:{\"Path\":\"" + dir.path() + "\"}\n" + configLines);
        ZEL_DataInit(config.c_str(), nullptr);
        handle = ZEL_LatticeInit();
    }
    // Runs the actions of the network as Lua over the sentence (JSON) and
    // gives the values they added under the lattice key "P".
    std::string ActionsAdded(const char* network, const char* sentence) {
        const std::string where = std::string(network) + " over " + sentence;
        EXPECT_EQ(ZEL_SetText(handle, sentence), 1) << where;
        EXPECT_EQ(ZEL_RunFSA(handle, network, "Lang=Lua", nullptr, 0), 1) << where;
        char grid[1024] = "";
        ZEL_GetGridKVs(handle, "P", grid, sizeof grid);
        return grid;
    }
    void TearDown() override {
        ZEL_Term(handle);
        g_psFSAPath.clear();
        g_psTablePath.clear();
    }

    qztest::TempDir dir;
    void* handle = nullptr;
};

class NpRulesFixture : public CompiledRulesFixture {
protected:
    void SetUp() override { Start(qztest::ReadFile(qztest::DataDir() + "/golden/np_rules.txt"), "np.txt"); }

    // The real sentences of tests/data/golden/np_sentences.txt (JSON, UTF-8).
    static std::vector<std::string> Sentences() {
        std::istringstream lines(qztest::ReadFile(qztest::DataDir() + "/golden/np_sentences.txt"));
        std::vector<std::string> sentences;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) sentences.push_back(line);
        return sentences;
    }
};

}  // namespace zel
