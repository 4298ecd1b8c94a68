#!/usr/bin/env bash
# Slow-client benchmark: bench/run.sh slow-clients [SLOW] [SECONDS]
#
# Builds release "qav" and "zel" programs, starts "qav serve" on the index of a
# generated 1 MB corpus and "zel -http" without a configuration, each on a free port of
# 127.0.0.1, and runs bench/slow_clients.cpp against each in turn: SLOW
# connections (default 1024) that trickle a request head a byte every 3 s,
# reopened as the server closes them, while a well-behaved client asks
# "/isactive" every 100 ms for SECONDS (default 30). It prints that client's
# p50, p99 and worst latency and how many slow connections each server
# closed. Work files go to BENCH_DIR (default /tmp/qav_bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.bash"
slow=${1:-1024}
seconds=${2:-30}
work=${BENCH_DIR:-/tmp/qav_bench}
release=$work/release
mkdir -p "$work"
ulimit -n "$(ulimit -Hn)"

echo "== release build of the qav and zel programs"
release_build "$release" qav zel
g++ -O2 -std=c++17 -Wall -Wextra -pthread "$root/bench/slow_clients.cpp" -o "$release/slow_clients"

corpus=$work/corpus_1mb
generated_corpus 1 "$corpus"
index=$work/slow_clients_index
if [ ! -f "$index/config.txt" ]; then
  index_config 1 1 > "$work/slow_clients_config.json"
  "$release/tools/qav/qav" index "$work/slow_clients_config.json" "$corpus/corpus.lst" "$index" >/dev/null
fi


servers=()
trap 'for p in "${servers[@]}"; do kill -TERM "$p" 2>/dev/null; wait "$p" 2>/dev/null || true; done' EXIT

qav_port=$(free_port)
(cd "$root" && exec "$release/tools/qav/qav" serve "$index" "$qav_port") >"$work/slow_qav.log" 2>&1 &
servers+=($!)
wait_for "$qav_port"
echo "== qav serve, $slow slow connections for $seconds s"
"$release/slow_clients" "$qav_port" "$slow" "$seconds" /isactive

zel_port=$(free_port)
mkdir -p "$work/slow_zel"
(cd "$work/slow_zel" && exec "$release/tools/zel/zel" -http "$zel_port") >"$work/slow_zel.log" 2>&1 &
servers+=($!)
wait_for "$zel_port"
echo "== zel -http, $slow slow connections for $seconds s"
"$release/slow_clients" "$zel_port" "$slow" "$seconds" /isactive
