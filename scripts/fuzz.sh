#!/usr/bin/env bash
# Runs every fuzz target of the grammar library (tests/fuzz) for SECONDS
# seconds each (default 60) under the address and undefined-behaviour
# sanitizers, and prints the inputs tried per target. An input that crashes,
# draws a sanitizer report or runs over 10 s is kept in build/fuzz-findings
# and the script fails.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

build=build/asan
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON \
      -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache > /dev/null
cmake --build "$build" -j "$(nproc)" --target zel_fuzz

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
findings=$PWD/build/fuzz-findings
mkdir -p "$findings"
# Seeds beside the built-in ones: the sample sentences for the sentence target.
declare -A seeds=([text]=tests/data/batch/text.txt)
failed=0
for target in text api lua compile compiled config zel_body runlua_body; do
    extra=()
    [[ -n "${seeds[$target]:-}" ]] && extra=(--seed-dir "${seeds[$target]}")
    if ! "$build/tests/zel_fuzz" "$target" --seconds "$seconds" --findings "$findings" "${extra[@]}" 2> "$findings/$target.log"; then
        echo "$target: FOUND something, see $findings/$target.log and $findings/$target-*"
        failed=1
    fi
done
exit $failed
