// Start plus one query, timed inside the process:
//   start_query PARSER DIR QUERY
// starts the engine on DIR (QAV_Init), runs QUERY (QAV_RunQAV, translated by
// PARSER) and prints on standard error "start CPU_MS WALL_MS" and "query
// CPU_MS WALL_MS" (processor time of the process, user and system, and wall
// time of each step); the library's messages and the answer go to standard
// output.
#include <cstdio>
#include <memory>

#include "bench/step_marks.h"
#include "include/qavlib.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PARSER DIR QUERY\n", argv[0]);
        return 2;
    }
    // Left uncleared, as `qav` leaves it: clearing 10 MB would fault in
    // every page of it, which a host never pays.
    const std::unique_ptr<char[]> answer(new char[QAV_MAX_ANSWER_BYTES]);
    const Mark begin;
    if (QAV_Init(argv[2]) != 1) {
        std::fprintf(stderr, "the engine does not start on %s\n", argv[2]);
        return 1;
    }
    const Mark started;
    QAV_RunQAV(argv[1], argv[2], argv[3], answer.get());
    const Mark answered;
    std::printf("%s\n", answer.get());
    PrintStep("start", begin, started);
    PrintStep("query", started, answered);
    QAV_Exit();
    return 0;
}
