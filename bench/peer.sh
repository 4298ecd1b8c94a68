#!/usr/bin/env bash
# Peer comparison: bench/run.sh peer [SIZE [RUNS]]
#
# Runs the public corpus engine of the peers folder beside ours on the same
# real corpus, in the same run, and prints:
#   1. both index builds: wall time, CPU time and peak memory, and the ratios
#      (medians of BUILD_ROUNDS interleaved rounds, default 3, that build the
#      peer's index and ours with 8 threads and with one), then where the
#      time goes: the peer's two programs and each stage our build logs;
#   2. pairs of queries that ask both engines the same question (figures
#      checked to agree), timed in interleaved rounds (median of RUNS,
#      default 11): the peer as a whole cqp process a query and as a warm
#      cqp process fed the commands through a pipe, and our warm engine; with
#      all pinned to one processor (BENCH_CORE, default the last; our engine
#      then runs each query on one thread) and with all free on every one,
#      the medians of processor time and wall clock, the ratios of ours to
#      both peers, and the load; each back to back and once more with idle
#      engines, every warm side waiting IDLE_PAUSE seconds (default 0.3; 0
#      leaves this out) before each query, as a user's server meets them;
#   3. our multi-word queries with the default result capacities and with the
#      raised ones this benchmark builds our index with.
# SIZE is a size of the corpus maker (default 100M). RUNS 0 compares the two
# index builds only. Only ratios within one run count: the machine's speed
# drifts.
#
# What it makes and keeps (reused when present): the Debian packages of the
# corpus maker; the peer's build in CWB_ROOT (default /tmp/peer-cwb); the
# corpus in PEER_DATA (default /tmp/peer-data); our input and index in
# BENCH_DIR/SIZE (default /tmp/qav_peer/SIZE); the release build of our
# library in BENCH_BUILD (default build-release in the repository). PEERS
# (default /work/shared/peers) is the peers folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.bash"

size=${1:-100M}
runs=${2:-11}
build_rounds=${BUILD_ROUNDS:-3}
idle_pause=${IDLE_PAUSE:-0.3}
peers=${PEERS:-/work/shared/peers}
export PEERS=$peers
export CWB_ROOT=${CWB_ROOT:-/tmp/peer-cwb}
data=${PEER_DATA:-/tmp/peer-data}
work=${BENCH_DIR:-/tmp/qav_peer}/$size
release=${BENCH_BUILD:-$root/build-release}
name=zh${size,,}
scaled=$data/scaled-$size

# The corpus maker reads the texts of these packages; the second list is
# optional to it (missing ones are skipped) and installed without their
# recommendations.
corpus_packages=(python3-jieba fortunes-zh manpages-zh debian-reference-zh-cn)
optional_packages=(debian-faq-zh-cn maint-guide-zh-cn debian-edu-doc-zh-cn gimp-help-zh-cn libreoffice-help-zh-cn)
missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}
# install_packages [--no-install-recommends] PACKAGE...: those not installed.
install_packages() {
  local flags=() missing
  if [ "$1" = --no-install-recommends ]; then
    flags=("$1")
    shift
  fi
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return
  echo "== installing ${missing[*]}"
  [ -n "${apt_updated:-}" ] || { apt-get update -qq; apt_updated=1; }
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ${flags[@]+"${flags[@]}"} "${missing[@]}" >/dev/null
}

install_packages "${corpus_packages[@]}"
install_packages --no-install-recommends "${optional_packages[@]}"

echo "== peer engine in $CWB_ROOT"
"$peers/build-cwb.sh" >/dev/null

if [ ! -f "$scaled/corpus.vrt" ]; then
  echo "== making the $size corpus in $data"
  /usr/bin/python3 "$peers/make_corpus.py" --out "$data" --sizes "$size" >&2
fi
mkdir -p "$work"
if [ ! -f "$work/input/corpus.list" ]; then
  echo "== converting the corpus to our input in $work/input"
  python3 "$peers/make_corpus_input.py" "$scaled/neutral" "$work/input" --files 32
fi

echo "== release build of the library in $release"
release_build "$release" qavlib
bench_program "$root/bench/build_index.cpp" "$release/build_index" "$release"
bench_program "$root/bench/query_server.cpp" "$release/query_server" "$release"

compare=("$(command -v python3)" "$root/bench/peer_compare.py")
echo "== index builds of $scaled ($(python3 -c 'import json,sys; s=json.load(open(sys.argv[1])); print("{:,} tokens, {:,} sentences".format(s["tokens"], s["sentences"]))' "$scaled/stats.json" 2>/dev/null || echo "?"))"
"${compare[@]}" build "$work" "$name" "$scaled/corpus.vrt" "$work/input" "$release" "$build_rounds"
[ "$runs" = 0 ] && exit 0
echo "== queries"
"${compare[@]}" queries "$work" "$name" "$runs" "$release" "$root/utils/Parser.lua" --pause "$idle_pause"
"${compare[@]}" default "$work" "$name" "$release" "$root/utils/Parser.lua"
