#!/usr/bin/env bash
# The run path check refuses a program with an empty or relative entry
# anywhere in its run path, under either tag, and passes absolute and $ORIGIN
# entries:  runpaths_test.sh CC CHECK_RUNPATHS
set -euo pipefail
cc=$1 check=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
echo 'int main(void) { return 0; }' >"$dir/main.c"
"$cc" -c "$dir/main.c" -o "$dir/main.o"

# run path, the tag it is written under, whether the check passes it
# shellcheck disable=SC2016  # $ORIGIN is the loader's, not the shell's
cases=(
  '/usr/lib:'                RUNPATH refused
  '::::'                     RUNPATH refused
  ':/usr/lib'                RUNPATH refused
  '/usr/lib::/opt/lib'       RUNPATH refused
  'lib'                      RUNPATH refused
  './lib:/usr/lib'           RUNPATH refused
  '$ORIGINAL/lib'            RUNPATH refused
  '/usr/lib:'                  RPATH refused
  '/usr/lib:/opt/lib'        RUNPATH passed
  '$ORIGIN/../lib'           RUNPATH passed
  '$ORIGIN'                    RPATH passed
  '${ORIGIN}/lib:/usr/lib'   RUNPATH passed
)
status=0
for ((i = 0; i < ${#cases[@]}; i += 3)); do
  runpath=${cases[i]} tag=${cases[i + 1]} expected=${cases[i + 2]}
  program=$dir/program$i
  dtags=--enable-new-dtags
  [ "$tag" = RUNPATH ] || dtags=--disable-new-dtags
  "$cc" "$dir/main.o" "-Wl,$dtags,-rpath,$runpath" -o "$program"
  readelf -d "$program" | grep -F "($tag)" | grep -qF "[$runpath]" ||
    { echo "[$runpath]: the linker wrote another $tag"; status=1; }
  if "$check" "$program" >/dev/null; then actual=passed; else actual=refused; fi
  [ "$actual" = "$expected" ] || { echo "[$runpath] ($tag tag): $actual, expected $expected"; status=1; }
done
[ "$status" -ne 0 ] || echo "$((${#cases[@]} / 3)) run paths judged as expected"
exit "$status"
