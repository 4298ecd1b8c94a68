#!/usr/bin/env bash
# Lists the functions of a release build's retrieval library that a start on
# a full-text index and one ranked query run, the costliest first, as
# cmake/qavlib_start_functions.txt holds them (cmake/StartCode.cmake):
#   scripts/start_functions.sh RELEASE_DIR INDEX QUERY > cmake/qavlib_start_functions.txt
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.bash"
release=$1 index=$2 query=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench_program "$root/bench/start_query.cpp" "$work/start_query" "$release"
valgrind --tool=callgrind --demangle=no --toggle-collect=QAV_Init --toggle-collect=QAV_RunQAV \
  --callgrind-out-file="$work/profile" "$work/start_query" "$root/utils/Parser.lua" "$index" "$query" >/dev/null 2>&1
echo "# The functions of libqavlib that a start on a full-text index and one ranked"
echo "# query run, the costliest first: written by scripts/start_functions.sh."
callgrind_annotate --threshold=100 "$work/profile" |
  sed -n 's/^ *[0-9,]* ([ 0-9.]*%) *[^ ]*:\([^ :]*\) \[[^]]*libqavlib[^]]*\]$/\1/p'
