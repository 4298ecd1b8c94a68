// A lattice's memory follows what it holds: many sentences through one
// long-lived lattice leave its heap where it was once warm, and the longest
// sentence costs memory in proportion to its units. Measured as the bytes
// the heap holds in use (the sanitizer's count under it), not as time.
#include <malloc.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "tests/zel/service/np_rules_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes allocated and not yet freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace zel {
namespace {

size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

class LatticeMemory : public NpRulesFixture {
protected:
    void RunSentences(int rounds) {
        for (int r = 0; r < rounds; ++r) {
            for (const std::string& sentence : sentences) {
                ZEL_SetText(handle, sentence.c_str());
                ZEL_RunFSA(handle, "NP", "Lang=Lua", nullptr, 0);
                ZEL_RunFSA(handle, "NPKEEP", "Lang=Lua", nullptr, 0);
                ZEL_RunFSA(handle, "NP", nullptr, out, static_cast<int>(sizeof out));
                ZEL_RunFSA(handle, "VOB", "Lang=Lua", nullptr, 0);
            }
        }
    }

    const std::vector<std::string> sentences = Sentences();
    char out[1 << 16];
};

TEST_F(LatticeMemory, ALongLivedLatticeStaysFlat) {
    RunSentences(4);  // warm: every table and list at its largest
    const size_t warm = HeapInUse();
    RunSentences(40);  // about 1,900 sentences more
    const size_t after = HeapInUse();
    // Entries kept per run used to add about half a kilobyte a sentence.
    EXPECT_LT(after, warm + 64 * 1024) << "warm " << warm << " bytes, after " << after;
}

TEST_F(LatticeMemory, TheLongestSentenceCostsItsUnits) {
    // 25,599 characters, the most a sentence holds, as plain text (one
    // character unit a column), then a JSON sentence of two-character words
    // with tags.
    std::string text;
    for (int i = 0; i < 25599; ++i) text += i % 50 == 49 ? "。" : "文";
    const size_t before = HeapInUse();
    ASSERT_EQ(1, ZEL_SetText(handle, text.c_str()));
    const size_t plain = HeapInUse();
    EXPECT_LT(plain, before + 100u * 1024 * 1024) << "plain sentence: " << (plain - before) << " bytes";

    std::string json = R"({"Units":[)";
    std::string tags;
    // As many words as a JSON sentence of at most 51,199 bytes holds.
    for (int i = 0; i < 4000; ++i) {
        json += i ? ",\"文件\"" : "\"文件\"";
        tags += i ? ",\"n\"" : "\"n\"";
    }
    json += "],\"POS\":[" + tags + "]}";
    ASSERT_EQ(1, ZEL_SetText(handle, json.c_str()));
    const size_t words = HeapInUse();
    EXPECT_LT(words, before + 100u * 1024 * 1024) << "tagged words: " << (words - before) << " bytes";
}

}  // namespace
}  // namespace zel
