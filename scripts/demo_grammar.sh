#!/usr/bin/env bash
# The grammar library on the bundled sample (scripts/demo.sh runs it after the
# retrieval part; it needs a build of libzellib.so and zel):
#   scripts/demo_grammar.sh [BUILD_DIR]   (default build/release)
# Compiles the rule base of tests/data/grammar (noun phrases, verb-object
# relations, a word table), trains a segmentation model and a part-of-speech
# dictionary on the sample corpus, starts the library from its configuration
# in a host program and analyses real sentences of the sample, then runs the
# same rules through "zel -file" and one "/zel" request.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/start_server.bash"
build=$(cd "${1:-$root/build/release}" && pwd)
zel=$build/tools/zel/zel
grammar=$root/tests/data/grammar
work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
python=/usr/bin/python3  # the interpreter the packages of install-deps.sh belong to

echo
echo "== zel -fsa, zel -table: the rule base of tests/data/grammar into $work/data"
"$zel" -fsa "$grammar/grammar.txt" data
"$zel" -table "$grammar/lexicon.tab" data || true  # the table modes answer 255 after a build
ls data | sed 's/^/  /'
cp "$grammar/zel.cfg" .
echo "-- zel.cfg"
sed 's/^/  /' zel.cfg

echo
echo "== The library's segmentation model and part-of-speech dictionary, trained on the sample corpus"
mkdir corpus
for f in tang song prose; do iconv -f GBK -t UTF-8 "$root/tests/data/sample/$f.txt" > "corpus/$f.txt"; done
printf 'tang.txt\nsong.txt\nprose.txt\n' > corpus/files.list
: > corpus/heldout.txt
"$python" "$root/tools/zel/crf_train.py" corpus corpus/heldout.txt seg_model.txt --epochs 3 | tail -n 1 | sed 's/^/  /'
"$python" -c "
import sys; sys.path.insert(0, '$root/tools/zel')
from seg_lib import SegLib
sys.exit(0 if SegLib('$build/libzellib.so').compile_model('seg_model.txt', 'seg_model.bin') else 1)" > /dev/null
"$python" "$root/tools/zel/make_pos_dict.py" corpus corpus/heldout.txt pos_dict.bin | sed 's/^/  /'

# Real sentences of the sample: two as plain text, two as a segmenter's JSON.
iconv -f GBK -t UTF-8 "$grammar/sentences.txt" | grep '^{' > sentences.txt
cat >> sentences.txt <<'TEXT'
好雨知时节，当春乃发生。
十年练得好文秀才，十年练不成田秀才。
TEXT

echo
echo "== A host program: ZEL_DataInit(zel.cfg), ZEL_SetText, ZEL_RunFSA(MAIN), ZEL_GetGridKVs, ZEL_GetRelations"
"$python" "$root/scripts/demo_grammar.py" "$build/libzellib.so" zel.cfg sentences.txt seg_model.bin pos_dict.bin \
  > host.out
sed 's/^/  /' host.out

echo
echo "== zel -file zel.cfg MAIN: the same sentences (as the model tagged them), one answer a line"
sed -n 's/^sentence:  //p' host.out | iconv -f UTF-8 -t GBK > sentences.gbk
"$zel" -file zel.cfg MAIN sentences.gbk answers.gbk > /dev/null
iconv -f GBK -t UTF-8 answers.gbk | grep -v '^$' | sed 's/^/  /'
echo

echo
echo "== zel -http: one /zel request (the plain sentence is cut by the table lexicon of the rule base)"
start_server server.out "$zel" -http {port} zel.cfg
if [ -z "$port" ]; then
  echo "(the server did not start)"
  exit 1
fi
body='{"Text":"好雨知时节，当春乃发生。","FSA":"MAIN"}'
echo "-- POST /zel $body"
curl -s --data-binary "$body" "http://127.0.0.1:$port/zel" | sed 's/^/  /'
kill "$server"
wait "$server" 2>/dev/null || true
server=""
echo "== the server stopped"
