#!/usr/bin/env bash
# build_tree_test.sh BUILD SOURCE
# A build runs from where it was built, even outside the checkout: its
# programs find utils/Parser.lua in the folders above them, where the build
# holds the script its library was built with. The build's qav, with the
# folders the build puts beside and above it (the link to the libraries and
# utils/), is copied to a folder outside the checkout; "qav serve" started
# there in the index's folder answers a query. Fails at the first step that
# does not hold.
set -euo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd)
. "$source/scripts/start_server.bash"

tmp=$(mktemp -d)
server=""
trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true; rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmp -s "$source/utils/Parser.lua" "$build/utils/Parser.lua" ||
  fail "the build does not hold the script it was built with ($build/utils/Parser.lua)"
elsewhere=$tmp/elsewhere
mkdir -p "$elsewhere/tools/qav"
cp "$build/tools/qav/qav" "$elsewhere/tools/qav/"
cp -a "$build/tools/lib" "$elsewhere/tools/"
cp -a "$build/utils" "$elsewhere/"
qav=$elsewhere/tools/qav/qav

index=$tmp/index
mkdir "$index"
cd "$index"
sample=$source/tests/data/sample
grep -vE '^[[:space:]]*(#|$)' "$sample/corpus.lst" | sed "s|^|$sample/|" >"$tmp/corpus.lst"
cp "$sample/config.txt" "$tmp/config.json"
"$qav" index "$tmp/config.json" "$tmp/corpus.lst" "$index" >"$tmp/index.log" 2>&1 ||
  { cat "$tmp/index.log"; fail "qav index"; }

start_server "$tmp/serve.log" "$qav" serve "$index" 127.0.0.1:{port}
[ -n "$port" ] || { cat "$tmp/serve.log"; fail "qav serve did not start"; }
answer=$(curl -s --data-binary '北京 => count' "http://127.0.0.1:$port/struct")
[ "$answer" = '{"result":"{\n\t\"Type\":\t\"Count\",\n\t\"Count\":\t1,\n\t\"Total\":\t0,\n\t\"Freq\":\t[4]\n}"}' ] ||
  fail "qav serve answered [$answer]"
echo "a build's qav, away from the checkout, answered: $answer"
