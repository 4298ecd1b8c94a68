// Ranked search over a full-text index through the library's C++ interface,
// for the Xapian comparison and the full-text benchmark (the exported
// functions do not reach the full-text search):
//   fulltext_ranking CONFIG INDEX_DIR QUERIES [REPEAT]
// QUERIES holds one query text (GBK, words separated by blanks) per line.
// For each query it prints "Q i", then "D name score" for the ten best
// documents, best first; then each query runs REPEAT more times (default 0)
// and "LATENCY median p95 ms" gives the time of one ranked search.
// With QUERIES "-" it reads queries from standard input, one a line, and
// answers each at once with its "Q" and "D" lines, then "F wall cpu", the
// milliseconds of one ranked search of the ten best after the posting cache
// was emptied (a term's first search), "S wall cpu", those of the same
// search right after it (the second, which fills the cache with the terms'
// scored postings), and "T wall cpu", those of a later one (cached), so that
// a caller can interleave its own runs with ours.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qav/fulltext/search/bm_search.h"

namespace {

constexpr int32_t kBest = 10;

double Percentile(const std::vector<double>& sorted, double share) {
    const size_t rank = static_cast<size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted[std::max<size_t>(rank, 1) - 1];
}

double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s CONFIG INDEX_DIR QUERIES [REPEAT]\n", argv[0]);
        return 2;
    }
    const int repeat = argc > 4 ? std::atoi(argv[4]) : 0;
    const bool interactive = std::string(argv[3]) == "-";
    std::vector<std::string> queries;
    std::ifstream lines(interactive ? "/dev/null" : argv[3]);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) queries.push_back(line);

    qav::g_nEngineType = qav::kEngineFullText;
    qav::CBMEngine engine;
    if (!engine.BMEngineInit(argv[1], argv[2])) {
        std::fprintf(stderr, "the full-text index %s does not load\n", argv[2]);
        return 1;
    }
    qav::g_pBMEngine = &engine;
    std::map<int64_t, std::string> names;
    for (const auto& [name, key] : engine.PidIdx()) names[key] = name;

    qav::CBMSearch search;
    search.BMSearchInit();
    // The scores come from the steps of a ranked search, the order from the
    // search itself, which keeps only the documents.
    auto rank = [&](size_t q, const std::string& query) {
        std::printf("Q %zu\n", q);
        std::map<int64_t, float> scores;
        if (search.CountAndLookUp(query)) {
            search.GetCandidateDoc(0);
            search.CalCandidateDoc(0);
            search.MergeCandidateDoc();
            for (const qav::CBMOneDoc& doc : search.m_BMDoc.m_Merged) scores[doc.docKey] = doc.score;
            search.m_BMDoc.clear();
        }
        qav::CBMRet* best = search.BM25(query, kBest, 0);
        for (int32_t i = 0; best && i < best->m_nDocNum; ++i) {
            const int64_t key = qav::bm::DocKey((*best)[i].shard, (*best)[i].docOffset);
            std::printf("D %s %.6f\n", names[key].c_str(), static_cast<double>(scores[key]));
        }
        if (best) best->Clear();
    };
    auto timed = [&search](const std::string& query) {
        const auto start = std::chrono::steady_clock::now();
        if (qav::CBMRet* best = search.BM25(query, kBest, 0)) best->Clear();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    auto timedWithCpu = [&search](const std::string& query) {
        const double cpu = ProcessCpuMs();
        const auto start = std::chrono::steady_clock::now();
        if (qav::CBMRet* best = search.BM25(query, kBest, 0)) best->Clear();
        const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return std::make_pair(wall, ProcessCpuMs() - cpu);
    };
    if (interactive) {
        std::string query;
        for (size_t q = 0; std::getline(std::cin, query); ++q) {
            // The first search comes before anything else of this query
            // has been read, as Xapian's does.
            engine.FreeCache();
            const auto first = timedWithCpu(query);
            const auto second = timedWithCpu(query);
            rank(q, query);
            const auto cached = timedWithCpu(query);
            std::printf("F %.4f %.4f\nS %.4f %.4f\nT %.4f %.4f\n", first.first, first.second, second.first,
                        second.second, cached.first, cached.second);
            std::fflush(stdout);
        }
    }
    for (size_t q = 0; q < queries.size(); ++q) rank(q, queries[q]);
    std::vector<double> times;
    for (int r = 0; r < repeat; ++r)
        for (const std::string& query : queries) times.push_back(timed(query));
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        std::printf("LATENCY %.4f %.4f ms\n", Percentile(times, 0.5), Percentile(times, 0.95));
    }
    search.BMSearchExit();
    qav::g_pBMEngine = nullptr;
    return 0;
}
