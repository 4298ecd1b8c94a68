#!/usr/bin/env bash
# Full-text build and query benchmark beside Xapian at a real size:
#   bench/run.sh fulltext [SIZE [QUERIES [ROUNDS]]]
#
# The real corpus scaled to SIZE (default 100M; ../shared/peers/make_corpus.py
# into PEER_DATA, default /tmp/peer-data, made when missing; it installs its
# Debian packages and python3-xapian when missing) is cut into documents of ten
# sentences, each with its first sentence as title (tools/make_fulltext_input.py,
# 8 input files). Ours builds it through the exported IdxBM with one and with
# eight threads, Xapian (python3-xapian) indexes the same words; wall, CPU and
# peak memory of each build and the index sizes are printed, and N and every
# df are checked against Xapian's (tools/compare_fulltext_xapian.py). Then QUERIES
# (default 200) ranked top-10 queries of 1-3 words across frequency bands run
# ROUNDS times (default 5) in one interleaved run, ours through the library's
# C++ interface (the tests' fulltext_ranking program) and Xapian's Enquire in
# C++ (bench/fulltext_xapian.cpp), each timed as a first search (our posting
# cache emptied, Xapian's database opened afresh), a second (which fills our
# cache with the terms' scored postings) and cached; medians, p95
# of wall and CPU time and the ratios ours/Xapian are printed, and our ten
# best of every query are checked against BM25 recomputed from Xapian's
# statistics (tools/bench_fulltext_peer.py). Work files go to BENCH_DIR (default
# /tmp/qav_bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.bash"
size=${1:-100M}
queries=${2:-200}
rounds=${3:-5}
work=${BENCH_DIR:-/tmp/qav_bench}
data=${PEER_DATA:-/tmp/peer-data}
# The peers folder lies beside the checkout (or beside the worktrees' folder).
peers=${PEERS_DIR:-$root/../shared/peers}
[ -d "$peers" ] || peers=$root/../../shared/peers
release=$work/release
launcher=$(command -v ccache || true)
mkdir -p "$work"

if ! /usr/bin/python3 -c 'import jieba, xapian' 2>/dev/null || [ ! -e /usr/share/games/fortunes/chinese ] ||
   [ ! -e /usr/include/xapian.h ]; then
  echo "== installing the corpus sources, jieba, python3-xapian and libxapian-dev"
  apt-get install -y python3-jieba python3-xapian libxapian-dev fortunes-zh manpages-zh debian-reference-zh-cn >/dev/null
  apt-get install -y --no-install-recommends debian-faq-zh-cn maint-guide-zh-cn debian-edu-doc-zh-cn \
          gimp-help-zh-cn libreoffice-help-zh-cn >/dev/null
fi
neutral=$data/scaled-$size/neutral
if [ ! -d "$neutral" ]; then
  echo "== making the real corpus scaled to $size"
  /usr/bin/python3 "$peers/make_corpus.py" --out "$data" --sizes "$size" --no-vrt >/dev/null
fi

# One input, two configurations: 8 and 1 counting threads (the shards follow
# the input groups, so the 1-thread index has one shard).
input=$work/fulltext_$size
rm -rf "$input" "$work"/fulltext_index_* "$work/fulltext_xapian"
/usr/bin/python3 "$root/tools/make_fulltext_input.py" "$neutral" "$input/8" --files 8 --chunk 10 --threads 8
mkdir -p "$input/1"
cp "$input/8/stopwords.txt" "$input/1/"
sed 's/"ThreadNum_Count": 8/"ThreadNum_Count": 1/' "$input/8/config.txt" > "$input/1/config.txt"
sed "s|^|$input/8/|" "$input/8/files.list" > "$input/1/files.list"

echo "== release builds of the library and of the ranking driver"
release_build "$release" qavlib
bench_program "$root/bench/build_fulltext.cpp" "$release/build_fulltext" "$release"
ranking=$work/release_ranking
cmake -S "$root" -B "$ranking" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER=ccache} >/dev/null
cmake --build "$ranking" --target fulltext_ranking >/dev/null
g++ -O2 -std=c++17 -Wall -Wextra "$root/bench/fulltext_xapian.cpp" -lxapian -o "$work/fulltext_xapian_driver"

# Wall, CPU (user + system) seconds and peak resident KB of a command.
measure() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time.out" "$@" > "$work/measure.out" 2>&1
  awk '{ printf "%.2f %.2f %d", $1, $2 + $3, $4 }' "$work/time.out"
}
index_bytes() { du -sb --exclude=config.txt --exclude=stopwords.txt --exclude=Info "$1" | cut -f1; }

echo "== builds of $(grep -c '^#Global' "$input"/8/input_*.txt | awk -F: '{ s += $2 } END { print s }') documents"
one=$(cd "$input/1" && measure "$release/build_fulltext" config.txt files.list "$work/fulltext_index_1")
eight=$(cd "$input/8" && measure "$release/build_fulltext" config.txt files.list "$work/fulltext_index_8")
peer=$(measure /usr/bin/python3 "$root/tools/bench_fulltext_peer.py" build "$input/8" "$work/fulltext_xapian")
peer_index=$(sed -n 's/^xapian_build wall \([0-9.]*\) cpu \([0-9.]*\)$/\1 \2/p' "$work/measure.out")
read -r w1 c1 m1 <<<"$one"
read -r w8 c8 m8 <<<"$eight"
read -r _ _ mx <<<"$peer"
read -r wx cx <<<"$peer_index"
s1=$(index_bytes "$work/fulltext_index_1")
s8=$(index_bytes "$work/fulltext_index_8")
sx=$(du -sb "$work/fulltext_xapian" | cut -f1)
printf '%-26s %9s %9s %11s %12s\n' build 'wall s' 'CPU s' 'peak MB' 'index MB'
printf '%-26s %9.2f %9.2f %11.0f %12.1f\n' 'ours, 1 thread' "$w1" "$c1" "$((m1 / 1024))" "$(echo "$s1 / 1048576" | bc -l)"
printf '%-26s %9.2f %9.2f %11.0f %12.1f\n' 'ours, 8 threads' "$w8" "$c8" "$((m8 / 1024))" "$(echo "$s8 / 1048576" | bc -l)"
printf '%-26s %9.2f %9.2f %11.0f %12.1f\n' 'Xapian (indexing only)' "$wx" "$cx" "$((mx / 1024))" "$(echo "$sx / 1048576" | bc -l)"
awk -v w1="$w1" -v w8="$w8" -v wx="$wx" -v s8="$s8" -v sx="$sx" 'BEGIN {
  printf "ratio ours/Xapian: build wall %.2f (1 thread), %.2f (8 threads); index size %.2f\n", w1 / wx, w8 / wx, s8 / sx }'
echo "(ours reads and splits the text files in its time; Xapian is handed the words split, and its peak"
echo " holds them all in Python)"

echo "== N, every df and the per-field counts beside Xapian's"
/usr/bin/python3 "$root/tools/compare_fulltext_xapian.py" "$input/8" "$work/fulltext_index_8" | grep -v '^Xapian indexing'

echo "== ranked top-10 queries, interleaved"
/usr/bin/python3 "$root/tools/bench_fulltext_peer.py" query "$input/8" "$work/fulltext_index_8" \
    "$ranking/tests/fulltext_ranking" "$work/fulltext_xapian" "$work/fulltext_xapian_driver" "$queries" "$rounds"
