/*
 * Computes, for every numbered term of the table, the term frequency of each of its postings and
 * an encoded posting list, then writes both score files beside the word list. Terms are first
 * indexed by number, and the prefix sums of their posting counts give each term its own slice of
 * one flat frequency array. Worker threads then fill the slices and list slots of different terms.
 */
#include "qav/fulltext/build/score_files.h"

#include "common/platform/parallel_for.h"
#include "qav/fulltext/format/posting_chunks.h"
#include "qav/fulltext/format/posting_list_file.h"
#include "qav/fulltext/format/term_freq_file.h"

namespace qav::bm {

bool WriteScoreFiles(const std::string& wordListPath, CHashTableBM& table,
                     const std::vector<qz::MappedFile>& unitShards, const std::vector<qz::MappedFile>& dataShards,
                     int threads) {
    const uint32_t terms = table.m_nTermCount;
    // Term numbers index the table. Nodes with an empty name or a number at or beyond m_nTermCount
    // are left out, and their slot stays null with no postings.
    std::vector<const CHashNodeBM*> byNumber(terms, nullptr);
    for (const CHashNodeBM* node : table.InBucketOrder())
        if (!node->name.empty() && node->termNumber < terms) byNumber[node->termNumber] = node;
    std::vector<uint64_t> starts(size_t{terms} + 1, 0);
    // Example: posting counts 3, 0 and 2 give starts 0, 3, 3 and 5, so term 2 fills entries 3 and
    // 4.
    for (uint32_t t = 0; t < terms; ++t) starts[t + 1] = starts[t] + (byNumber[t] ? byNumber[t]->postingCount : 0);
    std::vector<uint32_t> entries(starts[terms]);
    std::vector<std::string> lists(terms);
    // Each iteration writes only its own slice of entries and its own lists slot, so threads never
    // share a write target.
    qz::ParallelFor(terms, threads, [&](size_t t) {
        const CHashNodeBM* node = byNumber[t];
        if (!node) return;
        const std::vector<unsigned char> postings = ReadTermPostings(*node, unitShards);
        std::vector<PostingFreq> freqs(node->postingCount);
        for (uint32_t j = 0; j < node->postingCount; ++j) {
            freqs[j] = ReadPostingFreq(dataShards, DecodeDocOffset(postings.data(), j), node->termNumber);
            entries[starts[t] + j] = EncodeTermFreq(freqs[j]);
        }
        // A term whose chunks do not hold exactly its postings keeps its
        // empty list: a search reads it as before.
        std::vector<PostingChunk> chunks;
        if (MappedChunks(*node, unitShards, &chunks)) EncodePostingList(postings, freqs, &lists[t]);
    });
    return WriteTermFreqFile(TermFreqPath(wordListPath), starts, entries) &&
           WritePostingListFile(PostingListPath(wordListPath), lists);
}

}  // namespace qav::bm
