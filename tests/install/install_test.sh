#!/usr/bin/env bash
# install_test.sh BUILD SOURCE [CFLAG...]
# Installs the build into a temporary prefix, compiles two C hosts against the
# install with pkg-config alone (and the build's sanitizer flags, CFLAG), and
# runs them and the installed qav, zel and segmentation programs on the
# samples from a folder that is neither the build nor the checkout; nothing
# above that folder or the prefix holds utils/Parser.lua. Then moves the
# prefix and builds and runs a host against the moved one from "/". Fails at
# the first step that does not hold.
set -euo pipefail
build=$1 source=$2
shift 2
cflags=("$@")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix work=$tmp/work
mkdir "$work"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# expect WHAT EXPECTED ACTUAL
expect() {
  [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"
}

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install"; }
pcdir=$(dirname "$(find "$prefix" -name qavlib.pc)")
libdir=$(dirname "$pcdir")

# The libraries carry their major version; the programs find them beside
# their own folder, not in the build.
for lib in qavlib zellib; do
  soname=$(readelf -d "$libdir/lib$lib.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  expect "SONAME of lib$lib" "lib$lib.so.1" "$soname"
  [ -f "$libdir/$soname" ] || fail "$libdir/$soname is missing"
done
for program in qav zel zel_seg zel_crf_compile; do
  runpath=$(readelf -d "$prefix/bin/$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  expect "RUNPATH of $program" "\$ORIGIN/../${libdir#"$prefix/"}" "$runpath"
done

export PKG_CONFIG_PATH=$pcdir
# shellcheck disable=SC2046  # pkg-config prints several words
cc "${cflags[@]}" "$source/tools/zel/three_roads_host.c" $(pkg-config --cflags --libs zellib) -o "$tmp/zel_host"
# shellcheck disable=SC2046
cc "${cflags[@]}" "$source/tests/host/qav_host.c" $(pkg-config --cflags --libs qavlib) -o "$tmp/qav_host"

cd "$work"
qav=$prefix/bin/qav zel=$prefix/bin/zel

# Retrieval: a structured index of the sample and a full-text one, queried
# by the installed program (which finds the installed translator) and by the
# C host (given the translator the pkg-config file names).
sample=$source/tests/data/sample
grep -vE '^[[:space:]]*(#|$)' "$sample/corpus.lst" | sed "s|^|$sample/|" >corpus.lst
printf '{"FileInfo":{"Data":"Data","Offset":"Offset","WordList":"WordList.dat","Unit":"Unit.dat","OrgDat":"Org.dat",%s' \
  '"SentInfo":"SentInfo.dat","DocInfo":"DocInfo.txt","CatTable":"CatTable.txt"}}' >config.json
"$qav" index config.json corpus.lst index >/dev/null 2>&1 || fail "qav index"
answer=$("$qav" query index '北京 => count' 2>/dev/null | tr -d '\n\t')
expect "qav query (structured)" '{"Type":"Count","Count":1,"Total":0,"Freq":[4]}' "$answer"

fulltext=$source/tests/data/fulltext
printf '%s\n' "$fulltext"/input_0{0,1,2}.txt >fulltext.lst
"$qav" index-fulltext "$fulltext/config.txt" fulltext.lst FTX >/dev/null 2>&1 || fail "qav index-fulltext"
answer=$("$qav" query FTX '天 人' 2>/dev/null)
expect "qav query (full text)" '{"type":"Org","total":7,"res":[{"id":"r000003",' "${answer:0:47}"
"$tmp/qav_host" "$work/FTX" "$(pkg-config --variable=parserscript qavlib)" >qav_host.log || fail "the qav host"

# The CMake package: a project of its own finds the install and links the
# imported target.
mkdir cmake_host
cat >cmake_host/CMakeLists.txt <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(qav_host C)
find_package(qavzel 1 REQUIRED)
add_executable(qav_host "$source/tests/host/qav_host.c")
target_link_libraries(qav_host PRIVATE qavzel::qavlib)
CMAKE
cmake -S cmake_host -B cmake_host/build -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="${cflags[*]}" \
      -DCMAKE_EXE_LINKER_FLAGS="${cflags[*]}" >cmake_host.log 2>&1 &&
  cmake --build cmake_host/build >>cmake_host.log 2>&1 || { cat cmake_host.log; fail "a CMake host"; }
cmake_host/build/qav_host "$work/FTX" "$(pkg-config --variable=parserscript qavlib)" >>qav_host.log ||
  fail "the CMake host"

# Grammar: the sample rule base compiled by the installed zel, a file of
# sentences through "zel -file", an example through "zel -run" (which starts
# the installed program itself to build it), and the chunker through the C
# host.
"$zel" -fsa "$source/tests/data/grammar/grammar.txt" data >/dev/null || fail "zel -fsa"
status=0
"$zel" -table "$source/tests/data/grammar/lexicon.tab" data >/dev/null || status=$?
expect "zel -table's status after a build" 255 "$status"
printf 'FSA:{"Path":"data"}\nTable:{"Path":"data"}\n' >zel.cfg
"$zel" -file zel.cfg MAIN "$source/tests/data/grammar/sentences.txt" out.txt >/dev/null || fail "zel -file"
answer=$(iconv -f GBK -t UTF-8 out.txt | sed -n 3p)
expect "zel -file" 'NP:好雨 VOB:知-时节 ' "$answer"

answer=$("$zel" -run "$source/tests/data/grammar/example.json" run.txt 2>&1 | iconv -f GBK -t UTF-8)
expect "zel -run" '新茶' "$answer"

mkdir rules
cat "$source/tests/data/golden/np_rules.txt" "$source/tools/zel/three_roads_main.txt" | iconv -f UTF-8 -t GBK >rules/np.txt
"$zel" -fsa rules/np.txt rules >/dev/null || fail "zel -fsa of the chunker"
echo 'FSA:{"Path":"rules"}' >np.cfg
head -n 1 "$source/tests/data/golden/np_sentences.txt" >np.json
"$tmp/zel_host" answers np.cfg np.json np.out >/dev/null || fail "the zel host"
# The chunks and relations of tests/data/golden/np_answers.txt.
expect "the zel host" 'NP:18-23 NP:28-29 VOB:(1,2)>(29,2) VOB:(8,2)>(29,2) VOB:(11,2)>(29,2) VOB:(13,2)>(29,2) VOB:(15,2)>(29,2) VOB:(17,2)>(29,2)' "$(cat np.out)"

# The segmentation programs, installed beside zel, on their hand-made model.
python3 "$source/tests/zel/seg_programs_test.py" "$prefix/bin" "$source" >seg_programs.log ||
  { cat seg_programs.log; fail "the installed zel_seg and zel_crf_compile"; }

# The prefix moved as a whole: the pkg-config files name it from where they
# lie, so a host built from "/" against the moved prefix finds the headers,
# the library and the translator there, and the installed programs still run.
moved=$tmp/moved
mv "$prefix" "$moved"
export PKG_CONFIG_PATH=$moved/${pcdir#"$prefix/"}
cd /
flags=$(pkg-config --cflags --libs qavlib)
case $flags in *"$prefix/"*) fail "pkg-config names the old prefix: $flags" ;; esac
# shellcheck disable=SC2086  # pkg-config prints several words
cc "${cflags[@]}" "$source/tests/host/qav_host.c" $flags -o "$tmp/qav_host_moved" || fail "a host against the moved prefix"
"$tmp/qav_host_moved" "$work/FTX" "$(pkg-config --variable=parserscript qavlib)" >"$tmp/moved_host.log" ||
  fail "the host built against the moved prefix"
answer=$("$moved/bin/qav" query "$work/index" '北京 => count' 2>/dev/null | tr -d '\n\t')
expect "the moved qav" '{"Type":"Count","Count":1,"Total":0,"Freq":[4]}' "$answer"
echo "installed into a temporary prefix; hosts and programs ran from $work, and from / once the prefix moved"
