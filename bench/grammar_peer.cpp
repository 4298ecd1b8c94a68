// Driver of bench/run.sh grammar-peer: a chunk grammar of bench/ (one stage, as
// np_grammar.txt, or several in a cascade, as cascade_grammar.txt) over JSON
// sentences through the exported functions.
//
// Usage: grammar_peer CONFIG SENTENCES ENDS MODE OUT STAGES
//   CONFIG     a start configuration naming the compiled rule folder
//   SENTENCES  JSON sentences, UTF-8, one a line (grammar_peer_input.py)
//   ENDS       each sentence's token end columns, a line per sentence
//   MODE       build   ZEL_SetText alone (the lattice build)
//              encode  ZEL_RunFSA(stage) with the actions handed back encoded;
//                      the driver keeps the leftmost-longest of their spans
//              lua     the actions run as Lua, then the code network
//                      <stage>KEEP keeps the leftmost-longest spans, read
//                      back from the grid under the stage's name
//   STAGES     the networks to run in order, joined by ','. With more than
//              one, each kept span becomes a unit with POS=<stage> before
//              the next stage runs (in Lua mode the KEEP networks add them).
// Writes each sentence's chunks to OUT as "stage:first-last" column spans and
// prints "sentences seconds chunks peak_rss_kb cpu_seconds"; the times (wall
// clock and the process's processor time) cover the sentence loop.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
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

// Where a unit starts: a token's first column from starts (starts[c] is the
// first column of the token ending at column c), a unit the driver added from
// added (keyed by its column and index).
struct UnitStarts {
    const std::vector<int>& starts;
    std::map<std::pair<int, int>, int> added;

    int Of(int column, int index) const {
        const auto found = added.find({column, index});
        if (found != added.end()) return found->second;
        return column >= 0 && column < static_cast<int>(starts.size()) ? starts[column] : -1;
    }
};

// The span of each encoded record: from the first column of the leftmost
// node's unit to the rightmost node's column.
std::vector<Span> EncodedSpans(const char* out, int written, const UnitStarts& units) {
    std::vector<Span> spans;
    if (written < 4) return spans;
    const int count = Int32At(out);
    int at = 4;
    for (int r = 0; r < count && at + 8 <= written; ++r) {
        at += 4 + Int32At(out + at);  // the action text
        const int end = at + 4 + Int32At(out + at);
        const int nodes = Int32At(out + at + 4);
        at += 8;
        int first = -1, firstIndex = -1, last = -1;
        for (int k = 0; k < nodes && at < end; ++k) {
            const int column = Int32At(out + at + 8);
            if (first < 0 || column < first) {
                first = column;
                firstIndex = Int32At(out + at + 12);
            }
            last = std::max(last, column);
            at += 4 + Int32At(out + at);
        }
        const int start = units.Of(first, firstIndex);
        if (start >= 0) spans.emplace_back(start, last);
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

double ProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The text of an answer buffer: what a call wrote, "" when it wrote nothing.
std::string Answer(const std::vector<char>& out, int written) {
    return written > 0 ? std::string(out.data(), strnlen(out.data(), static_cast<size_t>(written))) : std::string();
}

// Adds the kept spans of a stage as units with POS=<stage>, noting where
// each starts; "(c,i)" is the identifier ZEL_AddUnit answers.
void AddStageUnits(void* lattice, const std::string& stage, const std::vector<Span>& spans, UnitStarts& units,
                   std::vector<char>& out) {
    for (const Span& span : spans) {
        const std::string word =
            Answer(out, ZEL_GetTextByRange(lattice, span.first, span.second, out.data(), static_cast<int>(out.size())));
        const std::string id = Answer(out, ZEL_AddUnit(lattice, span.second, word.c_str(), out.data(),
                                                       static_cast<int>(out.size())));
        int column = 0, index = 0;
        if (std::sscanf(id.c_str(), "(%d,%d)", &column, &index) != 2) continue;
        ZEL_AddUnitKV(lattice, id.c_str(), "From", std::to_string(span.first).c_str());
        ZEL_AddUnitKV(lattice, id.c_str(), "POS", stage.c_str());
        units.added[{column, index}] = span.first;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s CONFIG SENTENCES ENDS build|encode|lua OUT STAGE[,STAGE...]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[4];
    if (mode != "build" && mode != "encode" && mode != "lua") return 2;
    std::vector<std::string> stages;
    std::istringstream stageList(argv[6]);
    for (std::string stage; std::getline(stageList, stage, ',');) stages.push_back(stage);
    const bool cascade = stages.size() > 1;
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
    // Per sentence, per stage: the kept spans.
    std::vector<std::vector<std::vector<Span>>> chunks(sentences.size(), std::vector<std::vector<Span>>(stages.size()));
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessorSeconds();
    for (size_t s = 0; s < sentences.size(); ++s) {
        ZEL_SetText(lattice, sentences[s].c_str());
        UnitStarts units{starts[s], {}};
        for (size_t k = 0; k < stages.size() && mode != "build"; ++k) {
            const std::string& stage = stages[k];
            if (mode == "encode") {
                const int written =
                    ZEL_RunFSA(lattice, stage.c_str(), nullptr, out.data(), static_cast<int>(out.size()));
                chunks[s][k] = LeftmostLongest(EncodedSpans(out.data(), written, units));
                if (cascade) AddStageUnits(lattice, stage, chunks[s][k], units, out);
            } else {
                ZEL_RunFSA(lattice, stage.c_str(), "Lang=Lua", nullptr, 0);
                ZEL_RunFSA(lattice, (stage + "KEEP").c_str(), "Lang=Lua", nullptr, 0);
            }
        }
        for (size_t k = 0; k < stages.size() && mode == "lua"; ++k) {
            out[0] = '\0';
            ZEL_GetGridKVs(lattice, stages[k].c_str(), out.data(), static_cast<int>(out.size()));
            chunks[s][k] = GridSpans(out.data());
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = ProcessorSeconds() - cpuStart;
    ZEL_Term(lattice);

    std::ofstream written(argv[5], std::ios::binary);
    size_t total = 0;
    for (const std::vector<std::vector<Span>>& sentence : chunks) {
        const char* separator = "";
        for (size_t k = 0; k < stages.size(); ++k) {
            for (const Span& span : sentence[k]) {
                written << separator << stages[k] << ':' << span.first << '-' << span.second;
                separator = " ";
            }
            total += sentence[k].size();
        }
        written << '\n';
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%zu %.6f %zu %ld %.6f\n", sentences.size(), seconds, total, usage.ru_maxrss, cpu);
    return 0;
}
