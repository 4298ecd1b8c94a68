# Helpers of the benchmark scripts; sourced by them, not a benchmark itself.

# release_build DIR TARGET...: a release build of the project (no tests) in DIR,
# after installing whatever the build needs that a fresh machine lacks. It
# runs JOBS compile jobs, else CMAKE_BUILD_PARALLEL_LEVEL, else one per
# processor the shell may use: the generator's own default passes that, and
# other work on a shared machine asks for less.
release_build() {
  local dir=$1 launcher=() jobs=${JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
  shift
  "$root/scripts/install-deps.sh" >/dev/null
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" --target "$@" >/dev/null
}

# need_real_corpus_and_nltk CORPUS: ends the benchmark when the real corpus
# is not made yet; installs NLTK, the grammar peer, when it is missing.
need_real_corpus_and_nltk() {
  if [ ! -f "$1/files.list" ]; then
    echo "no real corpus in $1: make it with ../shared/peers/make_corpus.py" >&2
    exit 1
  fi
  if ! dpkg-query -W -f='${Status}' python3-nltk 2>/dev/null | grep -q 'install ok installed'; then
    local sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq python3-nltk >/dev/null
  fi
}

# bench_program SOURCE OUTPUT LIBRARY_DIR: a benchmark driver linked only
# against the shared retrieval library of LIBRARY_DIR, which its run path
# names absolutely (a relative one is taken from the working folder).
bench_program() {
  g++ -O2 -std=c++17 -Wall -Wextra -I"$root" "$1" -L"$3" -lqavlib -Wl,-rpath,"$(realpath "$3")" -o "$2"
}

# index_config COUNT_THREADS THREADS: an index configuration with tables sized
# for millions of units; THREADS offset and sorting threads.
index_config() {
  cat <<JSON
{"FileInfo":{"Data":"Data","Offset":"Offset","WordList":"WordList.dat","Unit":"Unit.dat","OrgDat":"Org.dat",
 "SentInfo":"SentInfo.dat","DocInfo":"DocInfo.txt","CatTable":"CatTable.txt"},
 "SizeInfo":{"ThreadNum_Count":$1,"ThreadNum_Offset":$2,"ThreadNum_Sort":$2,
 "HashSize_IdxUnit":4194304,"HashSize_WordList":1048576,"HashSize_SentInfo":"1048576"}}
JSON
}

# stage_times INDEX_DIR: the time of every build stage and the total, from the
# stage lines of the build log ("  [NAME] done, SECONDS s").
stage_times() {
  sed -n 's/^  \[\(.*\)\] \(done,\|failed after\) \([0-9.]*\) s$/\3 \1/p; s/^  \[Total\] \([0-9.]*\) s$/\1 Total/p' \
      "$1"/qav_idx_*.log | awk '{ t = $1; $1 = ""; printf "  %-48s %9.3f s\n", substr($0, 2), t }'
}

# generated_corpus SIZE_MB DIR: a corpus of about SIZE_MB megabytes made from
# the sample text in DIR, unless DIR already holds one.
generated_corpus() {
  if [ ! -f "$2/corpus.lst" ]; then
    echo "== generating a corpus of about $1 MB in $2"
    python3 "$root/tools/make_bench_corpus.py" "$1" "$2" >/dev/null
  fi
}

# free_port: a port of 127.0.0.1 free when asked.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# wait_for PORT: waits up to a minute until a server accepts on 127.0.0.1:PORT.
wait_for() {
  for _ in $(seq 600); do
    if python3 -c 'import socket,sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=1).close()' "$1" 2>/dev/null
    then return; fi
    sleep 0.1
  done
}
