// The rule base of tests/data/golden/np_rules.txt compiled into a temporary
// folder, the library started on it and one lattice made: what the tests
// that run real sentences through the exported functions share.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "include/zellib.h"
#include "support/test_support.h"
#include "zel/service/start_state.h"

namespace zel {

class NpRulesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        g_psFSAPath.clear();
        const std::string source = dir.file("np.txt");
        qztest::WriteFile(source, qztest::Gbk(qztest::ReadFile(qztest::DataDir() + "/golden/np_rules.txt")));
        {
            const qztest::WorkingFolder compiling(dir.path());
            ASSERT_TRUE(RuleIdx2(source.c_str(), dir.path().c_str()));
        }
        const std::string config = dir.file("zel.cfg");
        qztest::WriteFile(config, "FSA:{\"Path\":\"" + dir.path() + "\"}\n");
        ZEL_DataInit(config.c_str(), nullptr);
        handle = ZEL_LatticeInit();
    }
    void TearDown() override {
        ZEL_Term(handle);
        g_psFSAPath.clear();
        g_psTablePath.clear();
    }

    // The real sentences of tests/data/golden/np_sentences.txt (JSON, UTF-8).
    static std::vector<std::string> Sentences() {
        std::istringstream lines(qztest::ReadFile(qztest::DataDir() + "/golden/np_sentences.txt"));
        std::vector<std::string> sentences;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) sentences.push_back(line);
        return sentences;
    }

    qztest::TempDir dir;
    void* handle = nullptr;
};

}  // namespace zel
