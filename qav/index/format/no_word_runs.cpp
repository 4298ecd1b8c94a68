#include "qav/index/format/no_word_runs.h"

namespace qav {

namespace {

// Places of no word are a few blocks among millions of words, and a start
// looks at every word: a block all of words is passed over in one test that
// the compiler does several words a step.
constexpr uint32_t kBlock = 64;

bool AllWords(const uint32_t* words, uint32_t wordCount) {
    uint32_t noWord = 0;
    for (uint32_t k = 0; k < kBlock; ++k) noWord |= words[k] >= wordCount ? 1u : 0u;
    return noWord == 0;
}

}  // namespace

NoWordRuns FindNoWordRuns(const uint32_t* words, uint32_t count, uint32_t wordCount) {
    NoWordRuns runs;
    AddNoWordRuns(words, 0, count, wordCount, runs);
    return runs;
}

void AddNoWordRuns(const uint32_t* words, uint32_t begin, uint32_t end, uint32_t wordCount, NoWordRuns& runs) {
    for (uint32_t i = begin; i < end;) {
        if (end - i >= kBlock && AllWords(words + i, wordCount)) {
            i += kBlock;
            continue;
        }
        // A block with a place of no word (or the last places) one by one.
        const uint32_t blockEnd = end - i >= kBlock ? i + kBlock : end;
        for (; i < blockEnd; ++i) {
            if (words[i] < wordCount) continue;
            if (!runs.empty() && runs.back().end == i)
                ++runs.back().end;
            else
                runs.push_back({i, i + 1});
        }
    }
}

}  // namespace qav
