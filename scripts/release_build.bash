# Sourced by the scripts that use the release build of the checkout:
#   release_build ROOT [TARGET...]
# builds ROOT/build/release (Release, the default options: tests on, no
# sanitizers), every target or only those named. scripts/test.sh builds all
# of it; scripts/demo.sh and tools/zel/get_seg_model.sh build only the
# programs they run, and find them built when scripts/test.sh ran before.
# One folder with one configuration, so that none of them builds anew what
# another built. It runs JOBS compile jobs, else CMAKE_BUILD_PARALLEL_LEVEL,
# else one per processor; the compiler cache keys are taken relative to the
# checkout, so that a fresh clone in another folder (as CI makes) reuses what
# an earlier build of the same sources left.
release_build() {
  local root=$1 jobs=${JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}} launcher=() targets=()
  shift
  command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  [ $# -eq 0 ] || targets=(--target "$@")
  CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1 \
    cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_BUILD_TESTS=ON \
          "${launcher[@]}" >/dev/null
  CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1 cmake --build "$root/build/release" -j "$jobs" "${targets[@]}"
}
