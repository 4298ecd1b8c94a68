#!/usr/bin/env bash
# Runs every fuzz target of both libraries (tests/fuzz: zel_fuzz the grammar
# library's, qav_fuzz the retrieval library's) for SECONDS seconds each
# (default 60), two targets at a time, under the address and
# undefined-behaviour sanitizers, and prints the inputs tried per target.
# Where clang's libFuzzer links, the targets run under it (build/fuzz, its
# corpus kept in build/fuzz-corpus); otherwise under the plain mutation
# driver (build/asan). Each run replays the target's seeds first. An input
# that crashes, draws a sanitizer report or runs over 10 s is kept in
# build/fuzz-findings and the script fails.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
# PROGRAM:TARGET
targets=(zel_fuzz:{text,api,lua,compile,compiled,config,zel_body,runlua_body,route}
         qav_fuzz:{query,fulltext_request,serve_request,fulltext_input,fulltext_start})

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QZ_TEST_DATA=$PWD/tests/data
findings=$PWD/build/fuzz-findings
corpus=$PWD/build/fuzz-corpus
mkdir -p "$findings" "$corpus"

libfuzzer_links() {
    local probe
    probe=$(mktemp -d) || return 1
    printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' \
        > "$probe/probe.cpp"
    command -v clang++ > /dev/null && clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2> /dev/null
    local status=$?
    rm -rf "$probe"
    return $status
}

if libfuzzer_links; then
    engine=libFuzzer build=build/fuzz
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON -DQZ_LIBFUZZER=ON \
          -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
          -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache > /dev/null || exit 1
else
    engine=plain build=build/asan
    echo "clang's libFuzzer does not link here: the plain mutation driver runs the targets"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON \
          -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache > /dev/null || exit 1
fi
cmake --build "$build" -j "$(nproc)" --target zel_fuzz qav_fuzz || exit 1

# One target; its log is $findings/TARGET.log, its findings $findings/TARGET-*.
run_target() {
    local program=${1%%:*} target=${1#*:}
    local log=$findings/$target.log tried
    if [[ $engine == libFuzzer ]]; then
        # The seeds whole first; then mutations of at most 4 KB, as the plain
        # driver does (a longest sentence mutated would take most of the time).
        mkdir -p "$corpus/$target"
        local flags=(-timeout=10 -print_final_stats=1 -artifact_prefix="$findings/$target-")
        "$build/tests/$program" "$target" "${flags[@]}" -runs=0 > "$log" 2>&1 &&
            "$build/tests/$program" "$target" "${flags[@]}" -max_len=4096 -max_total_time="$seconds" \
                "$corpus/$target" >> "$log" 2>&1
    else
        "$build/tests/$program" "$target" --seconds "$seconds" --findings "$findings" > "$log" 2>&1
    fi
    local status=$?
    tried=$(sed -n -e 's/^stat::number_of_executed_units: *//p' -e 's/^.*: \([0-9]*\) inputs tried.*$/\1/p' "$log" |
            awk '{ sum += $1 } END { print sum }')
    if [[ $status -ne 0 ]]; then
        echo "$target: FOUND something after ${tried:-?} inputs, see $log and $findings/$target-*"
        return 1
    fi
    echo "$target: ${tried:-?} inputs tried ($engine), nothing found"
}

failed=0
running=0
for target in "${targets[@]}"; do
    if ((running == 2)); then
        wait -n || failed=1
        running=$((running - 1))
    fi
    run_target "$target" &
    running=$((running + 1))
done
while ((running > 0)); do
    wait -n || failed=1
    running=$((running - 1))
done
exit $failed
