// Xapian's side of the start benchmark (bench/startup.sh), a fresh C++
// process as ours is:
//   start_query_xapian DB K1 B K3 WORD...
// opens the database DB and ranks its ten best documents for the words by
// BM25 with k1, b and k3, and prints on standard error "start CPU_MS WALL_MS"
// and "query CPU_MS WALL_MS" as bench/start_query.cpp does.
#include <xapian.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/step_marks.h"

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s DB K1 B K3 WORD...\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> words(argv + 5, argv + argc);
    const Mark begin;
    const Xapian::Database db(argv[1]);
    const Mark started;
    Xapian::Enquire enquire(db);
    enquire.set_weighting_scheme(Xapian::BM25Weight(std::atof(argv[2]), 0, std::atof(argv[4]), std::atof(argv[3]), 0));
    enquire.set_query(Xapian::Query(Xapian::Query::OP_OR, words.begin(), words.end()));
    const Xapian::MSet best = enquire.get_mset(0, 10);
    const Mark answered;
    std::printf("%u documents\n", best.size());
    PrintStep("start", begin, started);
    PrintStep("query", started, answered);
    return 0;
}
