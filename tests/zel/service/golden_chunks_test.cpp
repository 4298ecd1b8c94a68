// Answers held fixed: noun-phrase chunks and verb-object relations of a
// rule base over real jieba-tagged sentences, through the exported
// functions, in encode mode and with the actions run as Lua. The expected
// answers are tests/data/golden/np_answers.txt; a change to the lattice or
// the matcher that alters any of them fails here. With QZ_GOLDEN_OUT set, the
// answers found are also written to that file (to review a deliberate change).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/posix_regex.h"
#include "tests/zel/service/np_rules_fixture.h"

namespace zel {
namespace {

// Each encoded record as its nodes "tag:(column,index)" in column order, the
// records sorted: what matched, whatever order the path lists it in.
std::string EncodedMatches(const char* out, int written) {
    std::vector<std::string> records;
    if (written >= 4) {
        const int count = Int32At(out);
        int at = 4;
        for (int r = 0; r < count && at + 8 <= written; ++r) {
            at += 4 + Int32At(out + at);  // the action text
            const int end = at + 4 + Int32At(out + at);
            const int nodes = Int32At(out + at + 4);
            at += 8;
            std::vector<std::pair<int, std::string>> path;
            for (int k = 0; k < nodes && at < end; ++k) {
                const int length = Int32At(out + at);
                const int tag = Int32At(out + at + 4), column = Int32At(out + at + 8), index = Int32At(out + at + 12);
                path.emplace_back(column, std::to_string(tag) + ":(" + std::to_string(column) + "," +
                                              std::to_string(index) + ")");
                at += 4 + length;
            }
            std::sort(path.begin(), path.end());
            std::string text;
            for (const auto& node : path) text += node.second;
            records.push_back(text);
            at = end;
        }
    }
    std::sort(records.begin(), records.end());
    std::string text;
    for (const std::string& record : records) text += " " + record;
    return text;
}

class GoldenChunks : public NpRulesFixture {
protected:
    // The chunks and relations of one sentence, one line each.
    std::string Answers(const std::string& sentence) {
        std::string text;
        if (ZEL_SetText(handle, sentence.c_str()) != 1) return "not set\n";
        std::vector<char> out(1 << 20);
        const int written = ZEL_RunFSA(handle, "NP", nullptr, out.data(), static_cast<int>(out.size()));
        text += "encoded" + EncodedMatches(out.data(), written) + "\n";
        ZEL_RunFSA(handle, "NP", "Lang=Lua", nullptr, 0);
        ZEL_RunFSA(handle, "NPKEEP", "Lang=Lua", nullptr, 0);
        out[0] = '\0';
        ZEL_GetGridKVs(handle, "NP", out.data(), static_cast<int>(out.size()));
        text += std::string("chunks ") + out.data() + "\n";
        ZEL_RunFSA(handle, "VOB", "Lang=Lua", nullptr, 0);
        out[0] = '\0';
        ZEL_GetUnits(handle, out.data(), static_cast<int>(out.size()));
        const std::string units = out.data();
        text += "relations";
        for (const std::string& id : qztest::PosixRegex(R"(\([0-9]+,[0-9]+\))").AllMatches(units)) {
            out[0] = '\0';
            ZEL_GetUnitKVs(handle, id.c_str(), "USub-VOB", out.data(), static_cast<int>(out.size()));
            if (std::strcmp(out.data(), "[]") != 0 && out[0] != '\0') text += " " + id + out.data();
        }
        return text + "\n";
    }
};

TEST_F(GoldenChunks, AnswersStayAsTheyWere) {
    std::string found;
    for (const std::string& sentence : Sentences()) found += "## " + sentence + "\n" + Answers(sentence);
    if (const char* write = std::getenv("QZ_GOLDEN_OUT")) std::ofstream(write, std::ios::binary) << found;
    const std::string expected = qztest::ReadFile(qztest::DataDir() + "/golden/np_answers.txt");
    // Sentence by sentence, so that a failure names the first that changed.
    std::istringstream want(expected), got(found);
    std::string wantLine, gotLine;
    int line = 0;
    while (std::getline(want, wantLine)) {
        ++line;
        ASSERT_TRUE(std::getline(got, gotLine)) << "answers end before line " << line;
        ASSERT_EQ(wantLine, gotLine) << "line " << line;
    }
    EXPECT_FALSE(std::getline(got, gotLine)) << "more answers than expected after line " << line;
    EXPECT_GT(line, 0);
}

}  // namespace
}  // namespace zel
