// The processor and wall time of the steps of a start benchmark's driver,
// measured inside its process and printed on standard error as
// "STEP CPU_MS WALL_MS", which bench/startup_compare.py reads.
#pragma once

#include <time.h>

#include <cstdio>

inline double Milliseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The process's processor time (user and system) and the wall clock now.
struct Mark {
    double cpu = Milliseconds(CLOCK_PROCESS_CPUTIME_ID);
    double wall = Milliseconds(CLOCK_MONOTONIC);
};

inline void PrintStep(const char* step, const Mark& from, const Mark& to) {
    std::fprintf(stderr, "%s %.3f %.3f\n", step, to.cpu - from.cpu, to.wall - from.wall);
}
