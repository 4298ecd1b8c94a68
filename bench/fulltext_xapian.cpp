// Xapian's side of the full-text benchmark (bench/fulltext.sh), in C++ as
// ours is:
//   fulltext_xapian DB K1 B K3
// For each line of standard input (query words separated by blanks) it
// prints "F wall cpu", the milliseconds of the ten best by BM25 over a
// database opened afresh (no block of it read yet by this process, as our
// side empties its posting cache), then "S wall cpu" and "T wall cpu",
// those of the same query again on that database, twice.
#include <xapian.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::pair<double, double> Ten(const Xapian::Database& db, const Xapian::Query& query, double k1, double b,
                              double k3) {
    const double cpu = ProcessCpuMs();
    const auto start = std::chrono::steady_clock::now();
    Xapian::Enquire enquire(db);
    enquire.set_weighting_scheme(Xapian::BM25Weight(k1, 0, k3, b, 0));
    enquire.set_query(query);
    [[maybe_unused]] const Xapian::MSet best = enquire.get_mset(0, 10);
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return {wall, ProcessCpuMs() - cpu};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s DB K1 B K3\n", argv[0]);
        return 2;
    }
    const double k1 = std::atof(argv[2]), b = std::atof(argv[3]), k3 = std::atof(argv[4]);
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::vector<std::string> terms;
        for (std::string word; words >> word;) terms.push_back(word);
        const Xapian::Query query(Xapian::Query::OP_OR, terms.begin(), terms.end());
        const Xapian::Database db(argv[1]);
        const auto first = Ten(db, query, k1, b, k3);
        const auto second = Ten(db, query, k1, b, k3);
        const auto cached = Ten(db, query, k1, b, k3);
        std::printf("F %.4f %.4f\nS %.4f %.4f\nT %.4f %.4f\n", first.first, first.second, second.first,
                    second.second, cached.first, cached.second);
        std::fflush(stdout);
    }
    return 0;
}
