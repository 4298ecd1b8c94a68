// Driver of bench/run.sh grammar-peer: the noun-phrase grammar of
// bench/np_grammar.txt over JSON sentences through the exported functions.
//
// Usage: grammar_peer CONFIG SENTENCES ENDS MODE OUT
//   CONFIG     a start configuration naming the compiled rule folder
//   SENTENCES  JSON sentences, UTF-8, one a line (grammar_peer_input.py)
//   ENDS       each sentence's token end columns, a line per sentence
//   MODE       build   ZEL_SetText alone (the lattice build)
//              encode  ZEL_RunFSA("NP") with the actions handed back encoded;
//                      the driver keeps the leftmost-longest of their spans
//              lua     the actions run as Lua, then NPKEEP keeps the
//                      leftmost-longest spans, read back from the grid
// Writes each sentence's chunks to OUT as "first-last" column spans and prints
// "sentences seconds chunks peak_rss_kb"; the time covers the sentence loop.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/sentence_lines.h"
#include "include/zellib.h"

namespace {

using Span = std::pair<int, int>;

int32_t Int32At(const char* p) {
    uint32_t value = 0;
    std::memcpy(&value, p, 4);
    return static_cast<int32_t>(value);
}

// Leftmost first, the longest of those starting together, none overlapping
// one kept before: what a regular-expression chunker keeps.
std::vector<Span> LeftmostLongest(std::vector<Span> spans) {
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    std::vector<Span> kept;
    for (const Span& span : spans)
        if (kept.empty() || span.first > kept.back().second) kept.push_back(span);
    return kept;
}

// The span of each encoded record: from the first column of the leftmost
// node's token to the rightmost node's column. starts[c] is the first column
// of the token ending at column c.
std::vector<Span> EncodedSpans(const char* out, int written, const std::vector<int>& starts) {
    std::vector<Span> spans;
    if (written < 4) return spans;
    const int count = Int32At(out);
    int at = 4;
    for (int r = 0; r < count && at + 8 <= written; ++r) {
        at += 4 + Int32At(out + at);  // the action text
        const int end = at + 4 + Int32At(out + at);
        const int nodes = Int32At(out + at + 4);
        at += 8;
        int first = -1, last = -1;
        for (int k = 0; k < nodes && at < end; ++k) {
            const int column = Int32At(out + at + 8);
            if (first < 0 || column < first) first = column;
            last = std::max(last, column);
            at += 4 + Int32At(out + at);
        }
        if (first >= 0 && first < static_cast<int>(starts.size())) spans.emplace_back(starts[first], last);
        at = end;
    }
    return spans;
}

// "first-last" spans of a grid answer such as ["0-3","5-5"].
std::vector<Span> GridSpans(const char* json) {
    std::vector<Span> spans;
    for (const char* p = json; (p = std::strchr(p, '"')) != nullptr;) {
        int first = 0, last = 0;
        if (std::sscanf(p + 1, "%d-%d", &first, &last) == 2) spans.emplace_back(first, last);
        p = std::strchr(p + 1, '"');
        if (!p) break;
        ++p;
    }
    return spans;
}

std::vector<int> TokenStarts(const std::string& endsLine) {
    std::vector<int> starts;
    std::istringstream in(endsLine);
    int previous = -1;
    for (int end = 0; in >> end; previous = end) starts.resize(static_cast<size_t>(end) + 1, previous + 1);
    return starts;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s CONFIG SENTENCES ENDS build|encode|lua OUT\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[4];
    if (mode != "build" && mode != "encode" && mode != "lua") return 2;
    const std::vector<std::string> sentences = bench::SentenceLines(argv[2]);
    const std::vector<std::string> ends = bench::SentenceLines(argv[3]);
    if (ends.size() != sentences.size()) {
        std::fprintf(stderr, "%zu sentences but %zu lines of token ends\n", sentences.size(), ends.size());
        return 1;
    }
    std::vector<std::vector<int>> starts;
    for (const std::string& line : ends) starts.push_back(TokenStarts(line));

    ZEL_DataInit(argv[1], nullptr);
    void* lattice = ZEL_LatticeInit();
    std::vector<char> out(1 << 22);
    std::vector<std::vector<Span>> chunks(sentences.size());
    const auto start = std::chrono::steady_clock::now();
    for (size_t s = 0; s < sentences.size(); ++s) {
        ZEL_SetText(lattice, sentences[s].c_str());
        if (mode == "encode") {
            const int written = ZEL_RunFSA(lattice, "NP", nullptr, out.data(), static_cast<int>(out.size()));
            chunks[s] = LeftmostLongest(EncodedSpans(out.data(), written, starts[s]));
        } else if (mode == "lua") {
            ZEL_RunFSA(lattice, "NP", "Lang=Lua", nullptr, 0);
            ZEL_RunFSA(lattice, "NPKEEP", "Lang=Lua", nullptr, 0);
            out[0] = '\0';
            ZEL_GetGridKVs(lattice, "NP", out.data(), static_cast<int>(out.size()));
            chunks[s] = GridSpans(out.data());
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ZEL_Term(lattice);

    std::ofstream written(argv[5], std::ios::binary);
    size_t total = 0;
    for (const std::vector<Span>& spans : chunks) {
        for (size_t k = 0; k < spans.size(); ++k)
            written << (k ? " " : "") << spans[k].first << '-' << spans[k].second;
        written << '\n';
        total += spans.size();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%zu %.6f %zu %ld\n", sentences.size(), seconds, total, usage.ru_maxrss);
    return 0;
}
