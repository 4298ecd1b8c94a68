#!/usr/bin/env bash
# Start plus one query beside the peers: bench/run.sh startup [SIZE [RUNS]]
#
# Each query of a user who runs `qav query` pays the engine's start. In RUNS
# interleaved rounds (default 21, after a warm-up round) this runs:
#   1. structured: `qav query` counting a word, beside the peer's cqp process
#      counting the same word, both as whole processes on the SIZE corpus
#      (default 100M), with the indexes bench/peer.sh builds in
#      BENCH_DIR/SIZE (made here with `peer.sh SIZE 0` when missing);
#   2. full text, for each band of document frequency (2-19, 20-499, 500 and
#      more): our engine started and one ranked query of two words run in
#      one process (bench/start_query.cpp) beside Xapian's database opened and
#      queried in a fresh C++ process (bench/start_query_xapian.cpp), timed
#      inside each and as whole processes, with the indexes
#      bench/fulltext.sh builds in BENCH_DIR/fulltext-SIZE (made here with a
#      short query run when missing); `qav query` as a whole process beside.
# Both also run ours with the index's verification stamp removed before each
# start, which then reads every index file whole, as all starts did before
# the stamp. Processor time (user and system) and wall time, medians and
# ratios ours/peer. BENCH_DIR defaults to /tmp/qav_start, the release build to
# BENCH_BUILD (default build-release in the repository).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.bash"
size=${1:-100M}
runs=${2:-21}
work=${BENCH_DIR:-/tmp/qav_start}
release=${BENCH_BUILD:-$root/build-release}
export PEERS=${PEERS:-/work/shared/peers}
fulltext=$work/fulltext-$size

if [ ! -f "$work/$size/index/Engine.txt" ]; then
  echo "== building the structured indexes (bench/peer.sh $size 0)"
  BENCH_DIR=$work BENCH_BUILD=$release BUILD_ROUNDS=1 bash "$root/bench/peer.sh" "$size" 0 >/dev/null
fi
if [ ! -f "$fulltext/fulltext_index_8/Engine.txt" ] || [ ! -d "$fulltext/fulltext_xapian" ]; then
  echo "== building the full-text indexes (bench/fulltext.sh $size 3 1)"
  BENCH_DIR=$fulltext bash "$root/bench/fulltext.sh" "$size" 3 1 >/dev/null
fi

echo "== release build of the library, qav and the start driver in $release"
release_build "$release" qavlib qav
bench_program "$root/bench/start_query.cpp" "$release/start_query" "$release"
g++ -O2 -std=c++17 -Wall -Wextra -I"$root" "$root/bench/start_query_xapian.cpp" -lxapian -o "$release/start_query_xapian"
qav=$release/tools/qav/qav
[ -x "$qav" ] || qav=$(find "$release" -name qav -type f -perm -u+x | head -1)

echo "== structured index of $size beside cqp"
python3 "$root/bench/startup_compare.py" structured "$work/$size/index" "$qav" "zh${size,,}" "$runs"
echo "== full-text index of $size beside Xapian"
/usr/bin/python3 "$root/bench/startup_compare.py" fulltext "$fulltext/fulltext_index_8" "$release/start_query" \
    "$root/utils/Parser.lua" "$qav" "$fulltext/fulltext_xapian" "$release/start_query_xapian" "$runs"
