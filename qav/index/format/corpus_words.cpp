/*
 * Allocates arrays of 32-bit corpus words: arrays under a huge page come from nothrow new[],
 * larger ones are rounded up to whole huge pages and mapped, and the deleter's mappedBytes records
 * which way to free them.
 */
#include "qav/index/format/corpus_words.h"

#include <new>

#include "common/platform/huge_pages.h"

namespace qav {

void CorpusWordsDeleter::operator()(uint32_t* words) const {
    if (mappedBytes > 0) {
        qz::UnmapHugePages(words, mappedBytes);
    } else {
        delete[] words;
    }
}

CorpusWords AllocateCorpusWords(uint64_t units) {
    const uint64_t bytes = units * 4;
    // Zero units still asks for a one-word array, and a failed allocation returns null.
    if (bytes < qz::kHugePageBytes) return CorpusWords(new (std::nothrow) uint32_t[units ? units : 1]);
    const size_t mapped = qz::HugePageRounded(static_cast<size_t>(bytes));
    void* words = qz::MapHugePages(mapped);
    if (!words) return nullptr;
    CorpusWords array(static_cast<uint32_t*>(words));
    array.get_deleter().mappedBytes = mapped;
    return array;
}

}  // namespace qav
