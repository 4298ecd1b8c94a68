// A lattice's memory follows what it holds: many sentences through one
// long-lived lattice leave its heap where it was once warm. Measured as the bytes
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

}  // namespace
}  // namespace zel
