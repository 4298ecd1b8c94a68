#!/usr/bin/env bash
# A release build runs JOBS compile jobs, else CMAKE_BUILD_PARALLEL_LEVEL,
# else one per processor, so that it can be held to a few on a shared machine:
#   release_build_jobs.sh REPOSITORY [bench | scripts]
# bench: the benchmarks' release build (bench/common.bash, the default);
# scripts: the one of scripts/test.sh, scripts/demo.sh and
# tools/zel/get_seg_model.sh (scripts/release_build.bash).
set -euo pipefail
repository=$1
case ${2:-bench} in
  bench) build='root=$1; source "$2/bench/common.bash"; release_build "$1/out" qavlib' ;;
  scripts) build='source "$2/scripts/release_build.bash"; release_build "$1" qavlib' ;;
  *) echo "release_build_jobs.sh: bench or scripts, not $2" >&2; exit 2 ;;
esac
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
mkdir -p "$stubs/bin" "$stubs/scripts"
printf '#!/bin/sh\n' > "$stubs/scripts/install-deps.sh"
printf '#!/bin/sh\necho "$*" >> "%s/calls"\n' "$stubs" > "$stubs/bin/cmake"
chmod +x "$stubs/scripts/install-deps.sh" "$stubs/bin/cmake"

# The -j of the build call release_build makes under the settings given.
jobs_of() {
  : > "$stubs/calls"
  env -u JOBS -u CMAKE_BUILD_PARALLEL_LEVEL "$@" PATH="$stubs/bin:$PATH" bash -c "$build" _ "$stubs" "$repository"
  sed -n 's/^--build .* -j \([^ ]*\) --target qavlib$/\1/p' "$stubs/calls"
}

status=0
expect() {
  local want=$1 got
  shift
  got=$(jobs_of "$@")
  if [ "$got" != "$want" ]; then
    echo "with ${*:-no setting}: -j '$got', expected '$want'"
    status=1
  fi
}
expect 3 JOBS=3
expect 2 CMAKE_BUILD_PARALLEL_LEVEL=2
expect 3 JOBS=3 CMAKE_BUILD_PARALLEL_LEVEL=2
expect "$(nproc)"
exit $status
