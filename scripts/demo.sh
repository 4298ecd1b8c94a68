#!/usr/bin/env bash
# Installs what is missing, builds the libraries and shows what they do on the
# bundled sample: an index built by the host program "qav", its summary, and
# queries on it; then the grammar library (scripts/demo_grammar.sh).
# The libraries and programs are those of the release build that
# scripts/test.sh makes (build/release): after it, nothing is built again.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/start_server.bash
. scripts/release_build.bash

scripts/install-deps.sh

build=build/release
release_build "$root" qavlib zellib qav zel

echo
echo "Built: $build/libqavlib.so, $build/libzellib.so and $build/tools/qav/qav"
echo "Exported by libqavlib.so (include/qavlib.h declares the C entries; C++ entries demangled):"
nm -DC --defined-only "$build/libqavlib.so" | cut -d' ' -f3- | grep -vE '^_(init|fini|edata|end)$|^__bss_start$' |
  sed 's/^/  /'

qav=$root/$build/tools/qav/qav
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The corpus list names the sample files with absolute paths.
sample=$root/tests/data/sample
grep -vE '^[[:space:]]*(#|$)' "$sample/corpus.lst" | sed "s|^|$sample/|" > "$work/corpus.lst"
# The sample's configuration (GBK like the corpus; docs/index-config.md): its
# clause separators let "*" and "^" tell clauses apart.
cp "$sample/config.txt" "$work/config.json"

echo
echo "== qav index: the sample corpus ($(wc -l < "$work/corpus.lst") files) into $work/index"
"$qav" index "$work/config.json" "$work/corpus.lst" "$work/index" > "$work/index.out"
tail -n 1 "$work/index.out"

echo
echo "== The index directory"
(cd "$work/index" && find . -type f ! -name 'qav_idx_*.log' -printf '  %-22P %10s bytes\n' | sort)
echo "== Engine.txt"
sed 's/^/  /' "$work/index/Engine.txt"

# The host program finds utils/Parser.lua under the working directory.
cd "$root"

# Prints an answer one context line a line, and at most 20 lines of it; the
# queries ask for narrow context lines. "qav query" prints the answers alone,
# the library's messages go to standard error (kept in messages.log).
show() {
  sed 's/", "/",\n\t\t"/g' | awk 'NR <= 20 { print } NR == 21 { print "\t\t..." }'
}

echo
echo "== qav query --lua: the program of a query"
"$qav" query --lua "$work/index" '(~)的/uj(~) => freq $1的$2 20' 2>>"$work/messages.log" | show

echo "== qav query: a Lua program"
"$qav" query "$work/index" $'return "1 + 1 = " .. (1 + 1)\n' 2>>"$work/messages.log" | show

# Each query with what it asks.
queries=(
  '围城 => ctx 8'
  'the text 围城, with 8 words of context on each side'
  '<r> <v> => ctx 4 0 4 src'
  'a pronoun right before a verb: 4 words a side, a first page of 4 lines, with their sources'
  '$NP=北京 => ctx 6'
  'noun phrases of the tree lines that end with 北京; the sample holds each tree sentence twice'
  '婚姻 * 围城'
  '婚姻, then 围城 later in the same clause'
  '(~)的/uj(~) => freq $1的$2 8'
  'the words around 的 tagged uj, as a frequency list of the texts "X的Y"'
  '$NP=(~) => freq $1 8'
  'the last word of every noun phrase, most frequent first'
  '人 => count'
  'how often 人 occurs'
  '人 [(0,20000);(20001,4294967295)] => count'
  'the same in two ranges of sentence keys'
)
echo
echo "== qav query: answers on the sample (docs/query-language.md, \"Reading the answers\": a context"
echo "   answer counts its lines in \"Count\" and the sentences with hits in \"Total\", a frequency"
echo "   answer its distinct texts in \"Count\")"
for ((i = 0; i < ${#queries[@]}; i += 2)); do
  echo "-- query: ${queries[i]}   (${queries[i + 1]})"
  "$qav" query "$work/index" "${queries[i]}" 2>>"$work/messages.log" | show
done

# The HTTP service on the same index: one request to each route.
echo
echo "== qav serve: one request to each route"
start_server "$work/serve.out" "$qav" serve "$work/index" {port}
if [ -z "$port" ]; then
  echo "(the service did not start)"
  exit 1
fi
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

request() {
  echo "-- $1"
  shift
  curl -s "$@" | show
  echo
}
url=http://127.0.0.1:$port
request "GET /isactive" "$url/isactive"
request "GET /version" "$url/version"
request "POST /struct (a query)" --data-binary '围城 => ctx 6' "$url/struct"
request "POST /qav (query, conditions, limits)" \
  --data-binary '{"query":"的/uj => freq $Q 5","condition":[],"limit":[[0,4294967295]]}' "$url/qav"
# A source id from a context row, as the answer's JSON escapes it.
id=$(curl -s --data-binary '<r> <v> => ctx 4 0 30 src' "$url/struct" |
     sed -n 's/.*SourceID\\":\\t\\"\([0-9A-Za-z]*\)\\".*/\1/p')
request "GET /showsource?id=$id&w=12" "$url/showsource?id=$id&w=12"

kill -TERM "$server"
wait "$server" || true
echo "== the service stopped on SIGTERM"

# ---- Full-text (BM25) search on the bundled full-text sample ----
echo
ftx=$work/fulltext
fsample=$root/tests/data/fulltext
printf '%s\n' "$fsample"/input_0*.txt > "$work/fulltext.list"
echo "== qav index-fulltext: the full-text sample ($(wc -l < "$work/fulltext.list") files) into $ftx"
"$qav" index-fulltext "$fsample/config.txt" "$work/fulltext.list" "$ftx" > "$work/fulltext.out"
tail -n 1 "$work/fulltext.out"
sed 's/^/  /' "$ftx/Engine.txt"

# A page of ranked documents, one document a line, each cut to 120 characters.
pages() {
  sed 's/},{/},\n  {/g' | LC_ALL=C.UTF-8 sed -E 's/^(.{120}).+$/\1 .../'
}
echo "== qav query: ranked pages (BM25, ten documents a page)"
queries=(
  'Debian' 'the documents that hold the word'
  '天 人' 'those that hold either word, the best first'
  '人 :: id=[r000000 r000006 r000010]' '人 in three documents named by their ids'
  'Debian --Lua' 'the program of the query instead of its answer'
)
for ((i = 0; i < ${#queries[@]}; i += 2)); do
  echo "-- query: ${queries[i]}   (${queries[i + 1]})"
  "$qav" query "$ftx" "${queries[i]}" 2>>"$work/messages.log" | pages
done

echo "== qav serve: the same index over HTTP"
start_server "$work/fulltext-serve.out" "$qav" serve "$ftx" {port}
if [ -z "$port" ]; then
  echo "(the full-text service did not start)"
  exit 1
fi
url=http://127.0.0.1:$port
request "POST /struct (words)" --data-binary 'Debian' "$url/struct"
request "POST /qav (words)" --data-binary '{"query":"天 人"}' "$url/qav"
request "POST /struct (a named request)" \
  --data-binary '{"Func":"ID","Query":"id title","ID":["r000000"],"PageNum":10,"PageNo":0}' "$url/struct"
kill -TERM "$server"
wait "$server" || true
echo "== the full-text service stopped on SIGTERM"

# The grammar library, in a script of its own.
"$root/scripts/demo_grammar.sh" "$root/$build"
