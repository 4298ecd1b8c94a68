#!/usr/bin/env bash
# Grammar peer benchmark: bench/run.sh grammar-peer [SENTENCES]
#
# Three chunk grammars, each written in the rule language and as an NLTK
# RegexpParser grammar, over the jieba-tagged sentences of the real corpus (all
# of them, or the first SENTENCES):
#   np       noun phrases, one rule per noun tag entered (np_grammar.txt,
#            np_grammar.nltk)
#   np-alt   the same noun phrases, one rule whose entry lists the noun tags
#            joined by "|" (np_alt_grammar.txt, np_grammar.nltk)
#   cascade  time expressions, measure phrases, then verb-object chunks over
#            them, each stage's chunks added to the lattice by actions
#            (cascade_grammar.txt, cascade_grammar.nltk)
# Ours runs through the exported functions from a small driver
# (bench/grammar_peer.cpp): the lattice build alone, encode mode (the driver
# keeps the leftmost-longest spans of the records) and Lua mode (actions and
# the code networks <stage>KEEP keep them); NLTK chunks the same sentences in
# one Python process. ROUNDS (default 5) interleaved rounds; prints per grammar
# the medians in sentences per second, the ratios ours/NLTK in time per
# sentence (wall clock and processor time), each program's peak memory and the chunk agreement (every mode's
# chunks must equal NLTK's), with the load average over the rounds. Then
# "zel -files" with the code network NPMAIN of np_grammar.txt on 1, 2, 4 and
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
need_real_corpus_and_nltk "$corpus"

echo "== release build, the driver and the compiled grammar"
release_build "$release" zellib zel
mkdir -p "$work/answers"
g++ -O2 -std=c++17 -Wall -Wextra -I"$root" "$root/bench/grammar_peer.cpp" -L"$release" -lzellib \
    -Wl,-rpath,"$(realpath "$release")" -o "$work/grammar_peer"
# Grammar name, rule list, NLTK grammar, the stages the driver runs.
grammars=(
  "np np_grammar.txt np_grammar.nltk NP"
  "np-alt np_alt_grammar.txt np_grammar.nltk NP"
  "cascade cascade_grammar.txt cascade_grammar.nltk TIME,MP,VO"
)
for grammar in "${grammars[@]}"; do
  read -r name rules _ _ <<<"$grammar"
  mkdir -p "$work/$name/rules"
  iconv -f UTF-8 -t GBK "$root/bench/$rules" >"$work/$name/rules/$rules"
  (cd "$work/$name/rules" && "$release/tools/zel/zel" -fsa "$rules" "$work/$name/rules" >/dev/null)
  echo "FSA:{\"Path\":\"$work/$name/rules\"}" >"$work/$name/zel.cfg"
done

read -r sentences left_out < <(/usr/bin/python3 "$root/bench/grammar_peer_input.py" "$corpus" "$count" "$work/input")
echo "== $sentences sentences ($left_out left out: characters GBK lacks), $rounds interleaved rounds"

input=("$work/input/sentences.json" "$work/input/ends.txt")
: >"$work/times.txt"
: >"$work/loads.txt"
for round in $(seq "$rounds"); do
  cut -d' ' -f1 /proc/loadavg >>"$work/loads.txt"
  echo "build build $("$work/grammar_peer" "$work/np/zel.cfg" "${input[@]}" build /dev/null NP)" >>"$work/times.txt"
  for grammar in "${grammars[@]}"; do
    read -r name _ nltk_grammar stages <<<"$grammar"
    for mode in encode lua; do
      echo "$name $mode $("$work/grammar_peer" "$work/$name/zel.cfg" "${input[@]}" "$mode" \
                          "$work/answers/$name-$mode.txt" "$stages")" >>"$work/times.txt"
    done
    echo "$name nltk $(/usr/bin/python3 "$root/bench/grammar_peer_nltk.py" "$root/bench/$nltk_grammar" \
                         "$work/input/sentences.json" "$work/answers/$name-nltk.txt")" >>"$work/times.txt"
  done
  echo "  round $round done"
done

: >"$work/files_times.txt"
for round in $(seq "$files_rounds"); do
  for threads in 1 2 4 8; do
    load=$(cut -d' ' -f1 /proc/loadavg)
    # Wall time and the CPU time (user, system) the run took.
    spent=$( { TIMEFORMAT='%R %U %S'; time "$release/tools/zel/zel" -files "$work/np/zel.cfg" NPMAIN \
                 "$work/input/files.list" "$threads" >/dev/null; } 2>&1 )
    echo "$threads $spent $load" >>"$work/files_times.txt"
  done
done
files_chunks=$(cat "$work"/input/part-*.txt_out | grep -v '^#' | wc -w)

/usr/bin/python3 - "$work" "$sentences" "$files_chunks" <<'PY'
import statistics, sys
work, sentences, files_chunks = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
times, cpus, rss, chunks = {}, {}, {}, {}
for line in open(work + '/times.txt'):
    name, mode, n, seconds, found, peak, cpu = line.split()
    times.setdefault((name, mode), []).append(float(seconds))
    cpus.setdefault((name, mode), []).append(float(cpu))
    rss[name, mode] = max(rss.get((name, mode), 0), int(peak))
    chunks[name, mode] = int(found)
median = {key: statistics.median(t) for key, t in times.items()}
cpu = {key: statistics.median(t) for key, t in cpus.items()}
round_loads = [float(line) for line in open(work + '/loads.txt')]
def spans(name, mode):
    return [set(line.split()) for line in open('%s/answers/%s-%s.txt' % (work, name, mode))]
print('\nload average at the start of the rounds: %.1f to %.1f' % (min(round_loads), max(round_loads)))
print('(wall clock and processor time of the sentence loop; on a loaded machine only the latter compares)')
print('%-32s %10s %12s %10s %10s %10s %8s' % ('', 'median s', 'sentences/s', 'ours/NLTK', 'CPU s', 'ours/NLTK',
                                                'RSS MB'))
names = {'encode': 'ours, encode mode', 'lua': 'ours, Lua mode', 'nltk': 'NLTK RegexpParser'}
key = ('build', 'build')
print('%-32s %10.4f %12.0f %10s %10.4f %10s %8.1f' % ('lattice build (SetText)', median[key], sentences / median[key],
                                                    '', cpu[key], '', rss[key] / 1024))
for name in [key[0] for key in times if key[1] == 'nltk']:
    print(name + ':')
    for mode in ('encode', 'lua', 'nltk'):
        key, peer = (name, mode), (name, 'nltk')
        print('  %-30s %10.4f %12.0f %10.2f %10.4f %10.2f %8.1f' % (
            names[mode], median[key], sentences / median[key], median[key] / median[peer], cpu[key],
            cpu[key] / cpu[peer], rss[key] / 1024))
    peer = spans(name, 'nltk')
    print('  chunk agreement with NLTK (%d chunks):' % chunks[name, 'nltk'])
    for mode in ('encode', 'lua'):
        ours = spans(name, mode)
        same = sum(len(a & b) for a, b in zip(ours, peer))
        differ = [i for i, (a, b) in enumerate(zip(ours, peer)) if a != b]
        print('    %-7s %d of %d ours, %d of %d NLTK\'s: %.2f %%, %d sentences differ%s' % (
            mode, same, chunks[name, mode], same, chunks[name, 'nltk'],
            100.0 * same / max(chunks[name, 'nltk'], 1), len(differ),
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
