// Builds a full-text index through the exported entry and reports the
// result, the wall time and the peak memory of the process.
#include "bench/timed_build.h"
#include "include/qavlib.h"

int main(int argc, char** argv) {
    return RunTimedBuild(argc, argv, "CONFIG FILE_LIST INDEX_DIR",
                         static_cast<int (*)(const char*, const char*, const char*)>(IdxBM));
}
