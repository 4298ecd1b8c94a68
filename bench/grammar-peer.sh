#!/usr/bin/env bash
# Grammar peer benchmark: bench/run.sh grammar-peer [SENTENCES]
#
# One noun-phrase grammar, written in the rule language (bench/np_grammar.txt)
# and as an NLTK RegexpParser grammar (bench/np_grammar.nltk), over the
# jieba-tagged sentences of the real corpus (all of them, or the first
# SENTENCES). Ours runs through the exported functions from a small driver
# (bench/grammar_peer.cpp): the lattice build alone, encode mode (the driver
# keeps the leftmost-longest spans of the records) and Lua mode (actions and
# the code network NPKEEP keep them); NLTK chunks the same sentences in one
# Python process. ROUNDS (default 5) interleaved rounds; prints the medians in
# sentences per second, the ratios ours/NLTK in time per sentence, each
# program's peak memory and the chunk agreement (every mode's chunks must
# equal NLTK's). Then "zel -files" with the code network NPMAIN on 1, 2, 4 and
# 8 threads over the same sentences in 8 files: sentences per second, the
# scaling, the CPU time and the load average (median of FILES_ROUNDS, default
# 3); on a busy machine the CPUs a run was given bound its scaling. Only
# ratios within one run count: the machine's speed drifts.
#
# Uses the corpus in PEER_DATA (default /tmp/peer-data, made by
# ../shared/peers/make_corpus.py), the release build in BENCH_BUILD (default
# build-release in the repository) and the folder BENCH_DIR (default
# /tmp/zel_grammar_peer) for its input, rules and answers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/common.bash"

count=${1:-0}
rounds=${ROUNDS:-5}
files_rounds=${FILES_ROUNDS:-3}
corpus=${PEER_DATA:-/tmp/peer-data}/real
work=${BENCH_DIR:-/tmp/zel_grammar_peer}
release=${BENCH_BUILD:-$root/build-release}
if [ ! -f "$corpus/files.list" ]; then
  echo "no real corpus in $corpus: make it with ../shared/peers/make_corpus.py" >&2
  exit 1
fi
if ! dpkg-query -W -f='${Status}' python3-nltk 2>/dev/null | grep -q 'install ok installed'; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq python3-nltk >/dev/null
fi

echo "== release build, the driver and the compiled grammar"
release_build "$release" zellib zel
mkdir -p "$work/rules" "$work/answers"
g++ -O2 -std=c++17 -Wall -Wextra -I"$root" "$root/bench/grammar_peer.cpp" -L"$release" -lzellib \
    -Wl,-rpath,"$release" -o "$work/grammar_peer"
iconv -f UTF-8 -t GBK "$root/bench/np_grammar.txt" >"$work/rules/np_grammar.txt"
(cd "$work/rules" && "$release/tools/zel/zel" -fsa np_grammar.txt "$work/rules" >/dev/null)
echo "FSA:{\"Path\":\"$work/rules\"}" >"$work/zel.cfg"

read -r sentences left_out < <(/usr/bin/python3 "$root/bench/grammar_peer_input.py" "$corpus" "$count" "$work/input")
echo "== $sentences sentences ($left_out left out: characters GBK lacks), $rounds interleaved rounds"

input=("$work/input/sentences.json" "$work/input/ends.txt")
: >"$work/times.txt"
for round in $(seq "$rounds"); do
  for mode in build encode lua; do
    echo "$mode $("$work/grammar_peer" "$work/zel.cfg" "${input[@]}" "$mode" "$work/answers/$mode.txt")" \
      >>"$work/times.txt"
  done
  echo "nltk $(/usr/bin/python3 "$root/bench/grammar_peer_nltk.py" "$root/bench/np_grammar.nltk" \
                 "$work/input/sentences.json" "$work/answers/nltk.txt")" >>"$work/times.txt"
  echo "  round $round done"
done

: >"$work/files_times.txt"
for round in $(seq "$files_rounds"); do
  for threads in 1 2 4 8; do
    load=$(cut -d' ' -f1 /proc/loadavg)
    # Wall time and the CPU time (user, system) the run took.
    spent=$( { TIMEFORMAT='%R %U %S'; time "$release/tools/zel/zel" -files "$work/zel.cfg" NPMAIN \
                 "$work/input/files.list" "$threads" >/dev/null; } 2>&1 )
    echo "$threads $spent $load" >>"$work/files_times.txt"
  done
done
files_chunks=$(cat "$work"/input/part-*.txt_out | grep -v '^#' | wc -w)

/usr/bin/python3 - "$work" "$sentences" "$files_chunks" <<'PY'
import statistics, sys
work, sentences, files_chunks = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
times, rss, chunks = {}, {}, {}
for line in open(work + '/times.txt'):
    mode, n, seconds, found, peak = line.split()
    times.setdefault(mode, []).append(float(seconds))
    rss[mode] = max(rss.get(mode, 0), int(peak))
    chunks[mode] = int(found)
median = {mode: statistics.median(t) for mode, t in times.items()}
def spans(mode):
    return [set(line.split()) for line in open('%s/answers/%s.txt' % (work, mode))]
peer = spans('nltk')
print('\n%-28s %12s %12s %16s %12s' % ('', 'median s', 'sentences/s', 'ours/NLTK time', 'peak RSS MB'))
names = {'build': 'lattice build (SetText)', 'encode': 'ours, encode mode', 'lua': 'ours, Lua mode',
         'nltk': 'NLTK RegexpParser'}
for mode in ('build', 'encode', 'lua', 'nltk'):
    ratio = median[mode] / median['nltk']
    print('%-28s %12.4f %12.0f %16.2f %12.1f' % (names[mode], median[mode], sentences / median[mode], ratio,
                                                  rss[mode] / 1024))
print('\nchunk agreement with NLTK (%d chunks):' % chunks['nltk'])
for mode in ('encode', 'lua'):
    ours = spans(mode)
    same = sum(len(a & b) for a, b in zip(ours, peer))
    differ = [i for i, (a, b) in enumerate(zip(ours, peer)) if a != b]
    print('  %-7s %d of %d ours, %d of %d NLTK\'s: %.2f %%, %d sentences differ%s' % (
        mode, same, chunks[mode], same, chunks['nltk'], 100.0 * same / max(chunks['nltk'], 1), len(differ),
        (' (first: line %d)' % (differ[0] + 1)) if differ else ''))
files, cpu, loads = {}, {}, []
for line in open(work + '/files_times.txt'):
    threads, seconds, user, system, load = line.split()
    files.setdefault(int(threads), []).append(float(seconds))
    cpu.setdefault(int(threads), []).append(float(user) + float(system))
    loads.append(float(load))
print('\nzel -files NPMAIN, %d sentences in 8 files (%d chunks written), load average %.1f to %.1f:' % (
    sentences, files_chunks, min(loads), max(loads)))
print('  (CPUs used is CPU time over wall time: well below the thread count, the machine had no more to give)')
one = statistics.median(files[1])
for threads in sorted(files):
    m, c = statistics.median(files[threads]), statistics.median(cpu[threads])
    print('  %d thread%s %8.3f s %10.0f sentences/s  %5.2fx one thread  %7.3f CPU s  %4.1f CPUs used' % (
        threads, ' ' if threads == 1 else 's', m, sentences / m, one / m, c, c / m))
PY
