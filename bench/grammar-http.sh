#!/usr/bin/env bash
# Grammar server benchmark: bench/run.sh grammar-http [SENTENCES]
#
# One sentence at a time through the grammar library's HTTP server ("zel -http",
# "/zel") and through a Python http.server with NLTK's RegexpParser
# (grammar_http_nltk.py), both pinned to one processor, on the same plain
# sentences of the real corpus (the first SENTENCES, default 2000, without
# ASCII), cut into the longest words of the same lexicon, the noun phrases of
# np_grammar.txt / np_grammar.nltk answered as column spans. Prints the answers'
# agreement and, as medians of ROUNDS (default 5) interleaved rounds, each
# server's processor time a sentence (every thread of its process) and the
# latency p50 and p95, with the ratios of ours to the peer's and the load
# average. Only ratios within one run count: the machine's speed drifts.
#
# Uses the corpus in PEER_DATA (default /tmp/peer-data, made by
# ../shared/peers/make_corpus.py), the release build in BENCH_BUILD (default
# build-release in the repository) and the folder BENCH_DIR (default
# /tmp/zel_grammar_http) for its input, rules and tables.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.bash"

count=${1:-2000}
rounds=${ROUNDS:-5}
corpus=${PEER_DATA:-/tmp/peer-data}/real
work=${BENCH_DIR:-/tmp/zel_grammar_http}
release=${BENCH_BUILD:-$root/build-release}
need_real_corpus_and_nltk "$corpus"

echo "== release build, the compiled grammar and the lexicon's table"
release_build "$release" zellib zel
mkdir -p "$work/rules" "$work/tables"
read -r sentences words < <(/usr/bin/python3 "$root/bench/grammar_http_input.py" "$corpus" "$count" "$work")
cat "$root/bench/np_grammar.txt" "$root/bench/np_http_main.txt" | iconv -f UTF-8 -t GBK >"$work/rules/np_http.txt"
(cd "$work/rules" && "$release/tools/zel/zel" -fsa np_http.txt "$work/rules" >/dev/null)
"$release/tools/zel/zel" -table "$work/lexicon.tab" "$work/tables" >/dev/null || [ -f "$work/tables/lexicontable.idx" ]
printf 'FSA:{"Path":"%s"}\nTable:{"Path":"%s"}\n' "$work/rules" "$work/tables" >"$work/zel.cfg"
echo "== $sentences sentences, a lexicon of $words words, $rounds interleaved rounds"
/usr/bin/python3 "$root/bench/grammar_http_compare.py" "$release/tools/zel/zel" "$work/zel.cfg" \
  "$root/bench/grammar_http_nltk.py" "$root/bench/np_grammar.nltk" "$work/lexicon.json" "$work/sentences.txt" "$rounds"
