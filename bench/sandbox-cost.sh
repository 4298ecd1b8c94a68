#!/usr/bin/env bash
# Posted-code cost benchmark: bench/run.sh sandbox-cost [ROUNDS] [OTHER_ZEL...]
#
# Builds the release "zel" program, compiles the small rule base of
# tests/data/grammar beside a generated word table of WORDS entries (default
# 1,500,000; about 200 MB in the server, as a real engine's tables hold:
# what a fork of the server costs grows with it) and starts "zel -http" on a
# free port of 127.0.0.1,
# and beside it each OTHER_ZEL program given (another build, e.g. of main, to
# compare with), all serving at once. bench/sandbox_cost.cpp then measures
# them in turn for ROUNDS rounds (default 10): trivial "/runlua" latency and
# answers a second on one connection, and the median of a "/zel" right after
# a "/runlua" against one right after a "/zel". It prints the figures, the
# ratios to this build's and each server's resident memory. Work files go
# to BENCH_DIR (default /tmp/qav_bench).
#
# Measured on a shared 8-processor machine (load 10 to 30), servers of
# 207 MB, beside the build that forked the server for each program: a
# trivial "/runlua" 0.067 to 0.069 ms median (9,000 to 12,000 answers a
# second) against 8.0 to 8.2 ms (about 100 a second); a "/zel" after a
# "/runlua" 0.76 to 0.93 times one after a "/zel" (the load's noise is
# larger than any difference).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.bash"
rounds=${1:-10}
shift || true
work=${BENCH_DIR:-/tmp/qav_bench}
release=$work/release
mkdir -p "$work"

echo "== release build of the zel program"
release_build "$release" zel
g++ -O2 -std=c++17 -Wall -Wextra "$root/bench/sandbox_cost.cpp" -o "$release/sandbox_cost"

resident_mb() { awk '/VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$1/status"; }

pids=()
trap 'for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; done' EXIT

folder=$work/sandbox_cost
rm -rf "$folder" && mkdir -p "$folder"
python3 - "$folder/big.tab" "${WORDS:-1500000}" <<'PY'
import random, sys
random.seed(1)
chars = [c for c in map(chr, range(0x4E00, 0x9FA5)) if len(c.encode("gbk", "ignore")) == 2]
words = set()
with open(sys.argv[1], "wb") as out:
    out.write(".bigtable\n".encode("gbk"))
    while len(words) < int(sys.argv[2]):
        word = "".join(random.choice(chars) for _ in range(random.randint(2, 4)))
        if word not in words:
            words.add(word)
            out.write(f"{word} POS=n Freq={random.randint(1, 99999)}\n".encode("gbk"))
PY
(cd "$folder" && "$release/tools/zel/zel" -fsa "$root/tests/data/grammar/grammar.txt" data >/dev/null &&
  "$release/tools/zel/zel" -table "$root/tests/data/grammar/lexicon.tab" data >/dev/null || true)
(cd "$folder" && "$release/tools/zel/zel" -table big.tab data >/dev/null || true)
cp "$root/tests/data/grammar/zel.cfg" "$folder/zel.cfg"

servers=()
programs=("$release/tools/zel/zel" "$@")
for i in "${!programs[@]}"; do
  port=$(free_port)
  (cd "$folder" && exec "${programs[$i]}" -http "127.0.0.1:$port" zel.cfg) >"$work/sandbox_cost_$i.log" 2>&1 &
  pids+=($!)
  wait_for "$port"
  name=this; [ "$i" -gt 0 ] && name=other$i
  servers+=("$name=$port")
  echo "$name: ${programs[$i]}"
done
"$release/sandbox_cost" "$rounds" "${servers[@]}"
for i in "${!pids[@]}"; do echo "resident memory of server $i: $(resident_mb "${pids[$i]}") MB"; done
