#!/usr/bin/env bash
# Turn-sharing benchmark: bench/run.sh turn-sharing [PROGRAM_S] [SECONDS]
#
# Builds the release "zel" program, compiles the small rule base of
# tests/data/grammar, starts "zel -http" on a free port of 127.0.0.1 and runs
# bench/turn_sharing.cpp against it: 8 connections from one address posting
# programs of PROGRAM_S seconds (default 1.9) while another address posts
# "/zel"; 128 keep-alive connections posting 0.5 s programs; two addresses
# each keeping one 3 s program in flight while a third posts two short
# ones; 1,024 connections from 8 addresses posting 0.5 s programs and
# abandoning them.
# Each attack lasts SECONDS (default 20). It prints the other addresses'
# median, p95 and worst waits, the empty replies, how soon a short program is
# answered after the flood and the server's resident memory. Work files go
# to BENCH_DIR (default /tmp/qav_bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.bash"
program=${1:-1.9}
seconds=${2:-20}
work=${BENCH_DIR:-/tmp/qav_bench}
release=$work/release
mkdir -p "$work"
ulimit -n "$(ulimit -Hn)"

echo "== release build of the zel program"
release_build "$release" zel
g++ -O2 -std=c++17 -Wall -Wextra -pthread "$root/bench/turn_sharing.cpp" -o "$release/turn_sharing"

resident_mb() { awk '/VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$1/status"; }

server=
trap '[ -n "$server" ] && { kill -TERM "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; }' EXIT

folder=$work/turn_sharing
rm -rf "$folder" && mkdir -p "$folder"
(cd "$folder" && "$release/tools/zel/zel" -fsa "$root/tests/data/grammar/grammar.txt" data >/dev/null &&
  "$release/tools/zel/zel" -table "$root/tests/data/grammar/lexicon.tab" data >/dev/null || true)
cp "$root/tests/data/grammar/zel.cfg" "$folder/zel.cfg"
port=$(free_port)
(cd "$folder" && exec "$release/tools/zel/zel" -http "127.0.0.1:$port" zel.cfg) >"$work/turn_sharing.log" 2>&1 &
server=$!
wait_for "$port"
idle=$(resident_mb "$server")
"$release/turn_sharing" "$port" queue "$program" "$seconds"
"$release/turn_sharing" "$port" keepalive 0.5 "$seconds"
"$release/turn_sharing" "$port" alternate 3 "$seconds"
"$release/turn_sharing" "$port" flood 0.5 "$seconds"
echo "server resident memory: idle $idle MB, after the attacks $(resident_mb "$server") MB"
