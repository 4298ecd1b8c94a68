#!/usr/bin/env bash
# Fails when a program or library carries a run path (RUNPATH or RPATH) with
# an empty or relative entry: the loader looks for libraries there relative to
# the working folder, so a program started where a libc.so.6 or liblua5.4.so.0
# lies would load that file. Entries must be absolute or start at $ORIGIN.
set -euo pipefail
status=0
for file in "$@"; do
  dynamic=$(readelf -d "$file") || { echo "$file: not readable as ELF"; status=1; continue; }
  while IFS= read -r path; do
    # Split by hand: "read -a" would drop a trailing empty entry.
    rest=$path
    while :; do
      entry=${rest%%:*}
      if [[ ! $entry =~ ^(/|\$ORIGIN(/|$)|\$\{ORIGIN\}(/|$)) ]]; then
        echo "$(basename "$file"): run path [$path] has the empty or relative entry [$entry]"
        status=1
        break
      fi
      [[ $rest == *:* ]] || break
      rest=${rest#*:}
    done
  done < <(sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p' <<<"$dynamic")
done
[ "$status" -ne 0 ] || echo "absolute or \$ORIGIN run paths only in $# files"
exit "$status"
