#!/usr/bin/env bash
# Makes the segmentation model and the part-of-speech dictionary from this
# repository and Debian packages alone (docs/segmentation.md):
#   tools/zel/get_seg_model.sh [OUT_DIR]        (default: build/seg)
# Installs the missing packages (scripts/install-deps.sh: the build tools,
# python3-numpy, python3-jieba, fortunes-zh), builds the library with its
# programs zel_crf_compile and zel_seg (in the release build that
# scripts/test.sh makes, build/release, with JOBS or CMAKE_BUILD_PARALLEL_LEVEL
# compile jobs, else one per processor; or takes them from ZEL_BUILD, a build
# folder that holds them), writes a training
# corpus from fortunes-zh segmented and tagged by jieba, trains the model
# (crf_train.py), compiles it (zel_crf_compile), writes the dictionary
# (make_pos_dict.py: jieba's dictionary and the corpus's tags) and measures
# both against jieba on the held-out sayings. Leaves OUT_DIR/seg_model.bin
# and OUT_DIR/pos_dict.bin. SEG_SAYINGS (all) and SEG_EPOCHS (5) make a
# quicker model from fewer sayings or passes.
set -euo pipefail
root=$(cd -P "$(dirname "$0")/../.." && pwd)
here=$root/tools/zel
out=${1:-$root/build/seg}
mkdir -p "$out"
out=$(cd "$out" && pwd)

step() { printf '== %s (%ds)\n' "$1" "$SECONDS"; }

step "packages"
"$root/scripts/install-deps.sh"

build=${ZEL_BUILD:-}
if [ -z "$build" ]; then
  step "release build of the library, zel_crf_compile and zel_seg"
  . "$root/scripts/release_build.bash"
  release_build "$root" zel_crf_compile zel_seg >/dev/null
  build=$root/build/release
fi
compile=$build/tools/zel/zel_crf_compile
segment=$build/tools/zel/zel_seg

step "training corpus from fortunes-zh, tagged by jieba"
/usr/bin/python3 "$here/fortune_corpus.py" "$out/corpus" ${SEG_SAYINGS:+--sayings "$SEG_SAYINGS"}
step "training"
/usr/bin/python3 "$here/crf_train.py" "$out/corpus" "$out/corpus/heldout.txt" "$out/seg_model.txt" \
    --epochs "${SEG_EPOCHS:-5}" --max-chars 100000000
step "compiling the model"
"$compile" "$out/seg_model.txt" "$out/seg_model.bin" >/dev/null
step "part-of-speech dictionary"
/usr/bin/python3 "$here/make_pos_dict.py" "$out/corpus" "$out/corpus/heldout.txt" "$out/pos_dict.bin"
step "held-out sayings against jieba"
/usr/bin/python3 "$here/seg_agreement.py" "$segment" "$out/seg_model.bin" "$out/pos_dict.bin" \
    "$out/corpus" "$out/corpus/heldout.txt"
step "done"
echo "model: $out/seg_model.bin"
echo "dictionary: $out/pos_dict.bin"
echo "segmenter: $segment"
