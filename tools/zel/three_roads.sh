#!/usr/bin/env bash
# One rule base on three roads, run by hand:
#   tools/zel/three_roads.sh [BUILD_DIR [COUNT]]
#
# The noun-phrase chunker and verb-object relation rule of
# tests/data/golden/np_rules.txt, with the code network MAIN of
# three_roads_main.txt, over COUNT (default 2,000) jieba-tagged real sentences
# taken evenly from TAGGED (default /tmp/peer-data/tagged-real.txt, made by
# ../shared/peers/make_corpus.py), through
#   the C API  (zel_three_roads_host: ZEL_RunFSA, then ZEL_GetGridKVs and
#               ZEL_GetRelations),
#   zel -file  (the sentences in GBK, MAIN's return text),
#   "/zel"     (zel -http, each sentence posted as a UTF-8 JSON body, MAIN's
#               WebPrint answer);
# the chunks and relations must be the same on all three (exit 1 otherwise).
# Then the C host runs every sentence over and over on one lattice up to
# MEMORY_SENTENCES (default 100,000) and prints its resident set size as it
# goes. BUILD_DIR defaults to build/release (made when missing); WORK (default
# /tmp/zel_three_roads) holds the input, rules and answers. The server listens
# in a network namespace of its own when unshare can make one, else on every
# interface while the script runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
count=${2:-2000}
tagged=${TAGGED:-/tmp/peer-data/tagged-real.txt}
work=${WORK:-/tmp/zel_three_roads}
memory_sentences=${MEMORY_SENTENCES:-100000}
helper=$root/tools/zel/three_roads.py

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target zel zel_three_roads_host >/dev/null
build=$(cd "$build" && pwd)
zel=$build/tools/zel/zel
host=$build/tools/zel/zel_three_roads_host

rm -rf "$work" && mkdir -p "$work/rules"
read -r sentences kept < <(python3 "$helper" input "$tagged" "$count" "$work")
echo "== $sentences sentences of $kept ($tagged, those GBK holds)"
cat "$root/tests/data/golden/np_rules.txt" "$root/tools/zel/three_roads_main.txt" |
  iconv -f UTF-8 -t GBK >"$work/rules/three_roads.txt"
(cd "$work/rules" && "$zel" -fsa three_roads.txt "$work/rules" >/dev/null)
echo "FSA:{\"Path\":\"$work/rules\"}" >"$work/zel.cfg"

"$host" answers "$work/zel.cfg" "$work/sentences.json" "$work/c.txt"
(cd "$work" && "$zel" -file zel.cfg MAIN sentences.gbk file.out >/dev/null)
python3 "$helper" file_answers "$work/file.out" "$work/file.txt"

# The server and its client, in a network of their own where possible.
serve_and_post() {
  ip link set lo up 2>/dev/null || true
  local port
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  "$zel" -http "$port" "$work/zel.cfg" >"$work/server.log" 2>&1 &
  local server=$!
  python3 "$helper" post "$port" MAIN "$work/sentences.json" "$work/http.txt" || true
  kill "$server"
  wait "$server" 2>/dev/null || true
}
export -f serve_and_post
export zel work helper
if unshare -rn true 2>/dev/null; then
  unshare -rn bash -c serve_and_post
else
  serve_and_post
fi

echo "== chunks and relations on the three roads"
status=0
python3 "$helper" compare "$work/sentences.json" "$work/c.txt" "$work/file.txt" "$work/http.txt" || status=1

echo "== resident set size of the C host over $memory_sentences sentences on one lattice (sentences, KB)"
"$host" memory "$work/zel.cfg" "$work/all.json" "$memory_sentences"
exit $status
