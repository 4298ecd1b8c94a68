#!/usr/bin/env bash
# Fails when a program or library would load one of the HTTP libraries at
# start: they are opened when a server or client first runs, so that the many
# runs that never speak HTTP do not load and relocate them and their dozens
# of dependencies.
set -euo pipefail
status=0
for file in "$@"; do
  needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  if grep -E '^lib(curl|microhttpd)\.' <<<"$needed"; then
    echo "$(basename "$file") loads an HTTP library at start"
    status=1
  fi
done
[ "$status" -ne 0 ] || echo "no HTTP library loaded at start by: $(for f in "$@"; do basename "$f"; done | tr '\n' ' ')"
exit "$status"
