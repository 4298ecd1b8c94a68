#!/usr/bin/env bash
# Installs what is missing and runs what CI needs, in three builds:
# - build/asan (address and undefined-behaviour sanitizers): every test,
#   through CTest;
# - build/release (the default configuration, as a user builds it): every
#   target, so that a break there shows here and not to the first user, and
#   the tests of what hosts and users meet, on the libraries and programs as
#   they ship; scripts/demo.sh and tools/zel/get_seg_model.sh use this build;
# - build/tsan (thread sanitizer): only the programs whose threads are checked
#   for data races.
# Each build runs JOBS jobs, else CMAKE_BUILD_PARALLEL_LEVEL, else one per
# processor.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/release_build.bash
jobs=${JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}

scripts/install-deps.sh

# Compiler cache keys relative to the checkout, so a fresh clone in another
# folder (as CI makes) reuses what an earlier build of the same sources left.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
build=build/asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON \
      -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake --build "$build" -j "$jobs"

release_build "$root"
# The retrieval library and qav carry the C++ runtime inside them, which no
# sanitizer build does: the tests of what a host or user meets (their run
# paths among them) run against the release build too.
ctest --test-dir build/release --output-on-failure -j "$jobs" --timeout 600 \
      -R '^(exports_|http_libraries_loaded_on_use$|LibraryLoad\.|TwoLibraries\.|zel_host_c$|qav_host_c|zel_threads_c$|zel_host_compiler$|doc_|runpaths)'

(
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
)

# Under the thread sanitizer: the batch workers of "zel -files" (one engine,
# a list of files on two threads) and the retrieval library's threaded search,
# service and index build, each through its own test program.
tsan=build/tsan
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQZ_TSAN=ON -DQZ_BUILD_TESTS=ON \
      -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake --build "$tsan" -j "$jobs" --target zel zel_threads_c test_qav_search test_qav_service test_qav_index
ctest --test-dir "$tsan" --output-on-failure -j "$jobs" --timeout 600 -R '_race_free$'
