#!/usr/bin/env python3
"""Runs pairs of queries that ask the peer engine and ours the same question on the same corpus, in one run.

  peer_compare.py build   WORK NAME VRT INPUT_DIR RELEASE_DIR   build both indexes, print wall, CPU and peak memory
  peer_compare.py queries WORK NAME RUNS RELEASE_DIR PARSER [--pause S]
                                                                time both engines' queries, interleaved, on one
                                                                 core and on all, back to back and each after
                                                                 a pause; check that both found as many;
                                                                 print processor time and wall
  peer_compare.py default WORK NAME RELEASE_DIR PARSER          our multi-word queries once more with the default capacities

WORK holds our index (WORK/index) and answers; NAME is the peer's corpus id (e.g. zh100m). The peer's
programs come from cwb_bench.py of the peers folder (PEERS, CWB_ROOT as it reads them). Our queries run
in one long-lived bench/query_server process, so that engine start-up is paid once, as the peer's index
files stay in the page cache. The peer runs each query twice: in a cqp process of its own, whose start
(the baseline line) is part of its time, and in a warm cqp process that reads the commands of every
query from a pipe, as a service would keep it.
"""
import argparse
import contextlib
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.environ.get('PEERS', '/work/shared/peers'))
import cwb_bench  # noqa: E402  (the peer's programs, query list and timing helpers)

# Pairs that ask both engines the same question: the peer's commands after its corpus is selected
# (the result is named A, "size A;" prints its figure) and our query. Our texts are matched on
# characters within one sentence and our relation "*" pairs a word with every later word of its
# clause, so the peer's side keeps to one sentence ("within s"), fills the gap with words that end
# no clause or sentence, and counts sentences ("expand to s", which keeps one match a sentence),
# as the "Total" of our context answer does. A count answer's figure is its count, a frequency
# list's the sum of its rows. The check column of the table says whether both found as many.
# A context answer counts sentences only below its estimates' sizes ("Reading the answers" in
# docs/query-language.md): from 500M, 使用 has more than 200,000 places and its "Total" is an
# estimate marked "~", above the peer's sentences, as joins of 204,801 pairs or more are.
CLAUSE_GAP = '[word!="[，；。！？]"]+'
PAIRS = [
    ('A = [word="广州"];\nsize A;', '广州 => count'),
    ('A = [word="中国"];\nsize A;', '中国 => count'),
    ('A = [word="的"];\nsize A;', '的 => count'),
    ('A = [word="中国"] %s [pos="v"] within s expand to s;\nsize A;' % CLAUSE_GAP, '中国 * <v>'),
    ('A = [word="文件"] %s [pos="v"] within s expand to s;\nsize A;' % CLAUSE_GAP, '文件 * <v>'),
    ('A = [word="如果"] %s [word="文件"] within s expand to s;\nsize A;' % CLAUSE_GAP, '如果 * 文件'),
    ('A = [pos="n"] [word="的"] [pos="n"] within s expand to s;\nsize A;', '<n> 的 <n>'),
    ('A = [pos="a"] [pos="uj"] [pos="n"] within s expand to s;\nsize A;', '<a> <uj> <n>'),
    ('A = [word="的"] [pos="n"] within s;\nsize A;\ngroup A matchend word;', '的 <n> => freq'),
    ('A = [pos="uj"] [pos="n"] within s;\nsize A;\ngroup A matchend word;', '<uj> <n> => freq'),
    ('set Context 10 words;\nA = [word="使用"] expand to s;\nsize A;\ncat A 0 99;', '使用 => ctx 10 0 100'),
    ('set Context 10 words;\nA = [word="中国"] expand to s;\nsize A;\ncat A;', '中国 => ctx 10 0 1000'),
]
OURS = [ours for _, ours in PAIRS]

# Large enough that no result of the 100M or 500M corpus is cut; see "Reading the answers" in
# docs/query-language.md for what they cost.
RAISED_CAPACITIES = {'MaxAtomSearchRetSize': 4000000, 'RetInfoMaxSize': 4000000, 'RetBuffSize': 4000000}
# Tables of our index sized for millions of units (as bench/common.bash does).
HASH_SIZES = {'HashSize_IdxUnit': 4194304, 'HashSize_WordList': 1048576, 'HashSize_SentInfo': '1048576'}


def read_config(path):
    with open(path, 'rb') as f:
        return json.loads(f.read().decode('gbk'))


def write_config(path, config):
    with open(path, 'wb') as f:
        f.write(json.dumps(config, ensure_ascii=False).encode('gbk'))


def figure(answer_path):
    """What an answer found, and '~' when it is approximate."""
    try:
        with open(answer_path, 'rb') as f:
            answer = json.loads(f.read().decode('utf-8'))
    except (OSError, ValueError):
        return 'error', ''
    if not isinstance(answer, dict) or 'Type' not in answer:
        return 'error', ''
    approx = '~' if answer.get('Approximate') == '1' else ''
    if answer['Type'] == 'Context':
        return answer.get('Total', 0), approx
    freq = answer.get('Freq', {})
    if answer['Type'] == 'Count':
        return (freq[0] if freq else 0), approx
    return sum(freq.values()) if isinstance(freq, dict) else 0, approx


def peer_figure(lines):
    """The figure of a peer's output: the number its "size A" printed, the first line that is one."""
    for line in lines:
        if line.strip().isdigit():
            return int(line)
    return None


class WarmPeer:
    """A peer cqp process in child mode, started once, fed one pair's commands at a time through a
    pipe, as a service would keep it; its processor time (user and system, from the scheduler's
    account of the process) and wall time in s per command list, and its output lines."""

    END = '-::-EOL-::-'

    def __init__(self, name, core=None):
        with pinned_to(core):
            self.proc = subprocess.Popen([os.path.join(cwb_bench.CWB, 'cqp'), '-c', '-r', cwb_bench.REG],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                         text=True, encoding='utf-8', errors='replace')
        self.run('%s;' % name.upper())

    def cpu(self):
        with open('/proc/%d/schedstat' % self.proc.pid) as f:
            return int(f.read().split()[0]) / 1e9

    def run(self, commands):
        cpu0, t0 = self.cpu(), time.perf_counter()
        self.proc.stdin.write(commands + '\n.EOL.;\n')
        self.proc.stdin.flush()
        lines = []
        for line in self.proc.stdout:
            if line.rstrip('\n') == self.END:
                break
            lines.append(line)
        else:
            raise SystemExit('cqp ended at: ' + commands)
        return (time.perf_counter() - t0, self.cpu() - cpu0), lines

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


class OurEngine:
    """bench/query_server on our index: one query per line in; its wall and processor time (every
    thread of the server) in s out. With a core, the server may run on that processor alone, so the
    engine also runs each query on one thread."""

    def __init__(self, release, parser, index, answer_path, core=None):
        self.answer_path = answer_path
        with pinned_to(core):
            self.proc = subprocess.Popen([os.path.join(release, 'query_server'), parser, index, answer_path],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, text=True, encoding='utf-8')

    def run(self, query):
        self.proc.stdin.write(query + '\n')
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise SystemExit('query_server ended at: ' + query)
        wall, cpu = line.split()
        return float(wall) / 1000.0, float(cpu) / 1000.0

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


@contextlib.contextmanager
def pinned_to(core):
    """Children started within may run on processor core alone (None: where this process may). They
    inherit it from this process, which so needs no code run between their fork and exec: that code
    would be charged to the child's processor time."""
    allowed = os.sched_getaffinity(0)
    if core is not None:
        os.sched_setaffinity(0, {core})
    try:
        yield
    finally:
        os.sched_setaffinity(0, allowed)


def run_peer(cmd, stdout_path, core=None):
    """Runs a peer program; (wall s, processor s of its process: user and system)."""
    with open(stdout_path or os.devnull, 'wb') as out:
        t0 = time.perf_counter()
        with pinned_to(core):
            proc = subprocess.Popen(cmd, stdout=out, stderr=subprocess.PIPE)
        err = proc.stderr.read()
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - t0
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise SystemExit('%s failed: %s' % (cmd, err.decode(errors='replace')))
    return wall, usage.ru_utime + usage.ru_stime


def bench_core():
    """The processor both sides are pinned to in the one-core rounds: BENCH_CORE, else the last one
    this process may run on."""
    return int(os.environ.get('BENCH_CORE', max(os.sched_getaffinity(0))))


def build(args):
    """Builds the peer's index and ours from the same corpus, in interleaved rounds, and prints what
    each build cost: medians of wall and CPU time, the largest peak memory."""
    os.makedirs(args.work, exist_ok=True)
    config = read_config(os.path.join(args.input, 'config.txt'))
    config['SizeInfo'].update(HASH_SIZES)
    config['SizeInfo'].update(RAISED_CAPACITIES)
    threads = config['SizeInfo'].get('ThreadNum_Count', '?')
    # Once more on one thread (its data files follow the single counting thread), then dropped.
    single = json.loads(json.dumps(config))
    single['SizeInfo'].update({'ThreadNum_Count': 1, 'ThreadNum_Offset': 1, 'ThreadNum_Sort': 1})

    def our_build(config, name):
        """Builds our index WORK/name with config; (wall s, peak KiB, CPU s, {stage: wall s})."""
        config_path = os.path.join(args.work, 'config-%s.txt' % name)
        write_config(config_path, config)
        index = os.path.join(args.work, name)
        subprocess.run(['rm', '-rf', index], check=True)
        wall, rss, user, sys_ = cwb_bench.time_v(
            [os.path.join(args.release, 'build_index'), config_path, os.path.join(args.input, 'corpus.list'), index],
            os.path.join(args.work, 'build_' + name))
        return wall, rss, user + sys_, stage_times(index)

    def peer_build():
        """The peer's encode and makeall; (wall s, peak KiB, CPU s, {step: wall s})."""
        with contextlib.redirect_stdout(sys.stderr):  # its own table; ours follows
            cwb_bench.encode(argparse.Namespace(name=args.name, vrt=args.vrt, runs=1, compress=False))
        with open(os.path.join(cwb_bench.BENCH, 'results-%s-encode.json' % args.name)) as f:
            run = json.load(f)['runs'][0]
        steps = {'cwb-encode': run['encode'], 'cwb-makeall': run['makeall']}
        return (sum(s[0] for s in steps.values()), max(s[1] for s in steps.values()),
                sum(s[2] + s[3] for s in steps.values()), {k: s[0] for k, s in steps.items()})

    # The machine's speed drifts: each round builds all three, so that a slow phase touches them alike.
    # Every build starts with the files of those before it on disk, so that none pays for writing
    # back another's.
    rounds = {'peer': [], 'ours': [], 'one': []}
    for _ in range(args.rounds):
        for side, make in (('peer', peer_build), ('ours', lambda: our_build(config, 'index')),
                           ('one', lambda: our_build(single, 'index-1thread'))):
            subprocess.run(['sync'], check=True)
            rounds[side].append(make())
    subprocess.run(['rm', '-rf', os.path.join(args.work, 'index-1thread')], check=True)

    def summary(rows):
        return (statistics.median(r[0] for r in rows), statistics.median(r[2] for r in rows),
                max(r[1] for r in rows))

    peer, ours, one = summary(rounds['peer']), summary(rounds['ours']), summary(rounds['one'])
    input_bytes = sum(os.path.getsize(os.path.join(args.input, f)) for f in os.listdir(args.input))
    print()
    print('medians of %d interleaved rounds (peak memory: the largest)' % args.rounds)
    print()
    print('| build | wall s | CPU s | peak MB |')
    print('|---|---:|---:|---:|')
    print('| peer (cwb-encode + cwb-makeall) | %.2f | %.2f | %.1f |' % (peer[0], peer[1], peer[2] / 1024))
    for label, (wall, cpu, rss) in (('%s threads' % threads, ours), ('1 thread', one)):
        print('| ours (build_index, %s) | %.2f | %.2f | %.1f |' % (label, wall, cpu, rss / 1024))
        print('| ours / peer, %s | %.2f | %.2f | %.2f |' % (label, wall / peer[0], cpu / peer[1], rss / peer[2]))
    print()
    print('our input: %.1f MB in %s; our peak memory / input: %.2f (%s threads), %.2f (1 thread)' % (
        input_bytes / 1048576, args.input, ours[2] * 1024 / input_bytes, threads, one[2] * 1024 / input_bytes))
    print()
    print('where the time goes (wall s, medians): the peer\'s two programs; our stages of at least 0.05 s, '
          'on 1 thread and on %s' % threads)
    print()
    print('| step | peer | ours, 1 thread | ours, %s threads |' % threads)
    print('|---|---:|---:|---:|')
    for step, seconds in stage_medians(rounds['peer']):
        print('| %s | %.2f | | |' % (step, seconds))
    many = dict(stage_medians(rounds['ours']))
    for stage, seconds in stage_medians(rounds['one']):
        if seconds >= 0.05 or many.get(stage, 0) >= 0.05:
            print('| %s | | %.2f | %.2f |' % (stage, seconds, many.get(stage, 0)))


def stage_times(index):
    """The wall time of each stage our build logged in index ("  [Stage] done, 1.234 s"), in order."""
    times = {}
    for name in sorted(os.listdir(index)):
        if name.startswith('qav_idx_') and name.endswith('.log'):
            with open(os.path.join(index, name), errors='replace') as log:
                for line in log:
                    m = re.match(r'\s*\[(.+)\] done, ([0-9.]+) s$', line.rstrip())
                    if m:
                        times[m.group(1)] = times.get(m.group(1), 0) + float(m.group(2))
    return times


def stage_medians(rounds):
    """(stage, median wall s) over the rounds' stage times, in the order of the first round."""
    stages = rounds[0][3]
    return [(stage, statistics.median(r[3].get(stage, 0) for r in rounds)) for stage in stages]


def queries(args):
    """Times every pair in interleaved rounds, with all three sides pinned to one processor and with
    all free on every processor, back to back and after a pause: the peer as a whole cqp process a
    query (its start and corpus selection included), the peer as a warm cqp process fed the commands
    through a pipe, and our warm engine; prints each pair's figures and whether they agree, then
    processor time and wall clock of each setting and pace with the ratios of ours to both peers."""
    cqp = [os.path.join(cwb_bench.CWB, 'cqp'), '-c', '-r', cwb_bench.REG, '-f']
    peer_files = [cwb_bench.cqp_file(args.name, body) for body, _ in PAIRS]
    peer_outs = [os.path.join(args.scratch, 'peer-q%02d.txt' % i) for i in range(1, len(PAIRS) + 1)]
    baseline_file = cwb_bench.cqp_file(args.name, '')
    core = bench_core()
    settings = (('one core (processor %d, our queries on one thread)' % core, core),
                ('all cores (%d)' % len(os.sched_getaffinity(0)), None))
    paces = [('back to back', 0.0)]
    if args.pause > 0:
        paces.append(('idle engines (%g s pause before each query)' % args.pause, args.pause))
    ours = [OurEngine(args.release, args.parser, os.path.join(args.work, 'index'),
                      os.path.join(args.scratch, 'answer-%d.json' % s), pinned)
            for s, (_, pinned) in enumerate(settings)]
    warm = [WarmPeer(args.name, pinned) for _, pinned in settings]
    n = len(PAIRS)
    sides = ('whole', 'warm', 'ours')
    # times[setting][pace][side][pair]: (wall s, processor s) of every run
    times = [[[[[] for _ in range(n)] for _ in sides] for _ in paces] for _ in settings]
    figures = [[None] * n for _ in sides]
    baseline = [[] for _ in settings]
    load_before = os.getloadavg()

    def after_pause(pause, run):
        """A run of a warm engine that has had nothing to do for pause seconds (a whole process
        starts anew whatever the pause, and so is not kept waiting)."""
        if pause:
            time.sleep(pause)
        return run()

    # A warm-up round (page cache, lazy loads), then rounds that run every pair once in each
    # setting and pace, the three sides in turn: slow phases of the machine spread over all of them.
    for round_no in range(args.runs + 1):
        for s, (_, pinned) in enumerate(settings):
            if round_no:
                baseline[s].append(run_peer(cqp + [baseline_file], None, pinned))
            for p, (_, pause) in enumerate(paces):
                for k in range(n):
                    run = (run_peer(cqp + [peer_files[k]], peer_outs[k], pinned),
                           after_pause(pause, lambda: warm[s].run(PAIRS[k][0])),
                           after_pause(pause, lambda: ours[s].run(OURS[k])))
                    if round_no == 0 and s == 0 and p == 0:
                        with open(peer_outs[k], encoding='utf-8', errors='replace') as f:
                            figures[0][k] = peer_figure(f.read().split('\n')[1:])
                        figures[1][k] = peer_figure(run[1][1])
                        figures[2][k] = figure(ours[s].answer_path)
                    elif round_no:
                        for side, timing in enumerate((run[0], run[1][0], run[2])):
                            times[s][p][side][k].append(timing)
    for engine in ours + warm:
        engine.close()
    load_after = os.getloadavg()

    def median(runs, i):
        return statistics.median(run[i] for run in runs)

    def number(value):
        return '{:,}'.format(value) if isinstance(value, int) else str(value)

    print()
    print('medians of %d interleaved runs; load average %.1f before, %.1f after; "~" marks an approximate '
          'answer' % (args.runs, load_before[0], load_after[0]))
    print()
    print('| # | peer commands | peer figure | our query | our figure | same |')
    print('|---|---|---:|---|---:|---|')
    for k, (body, query) in enumerate(PAIRS):
        peer_value = figures[0][k] if figures[0][k] == figures[1][k] else '%s / %s' % (figures[0][k], figures[1][k])
        value, approx = figures[2][k]
        same = 'yes' if value == figures[0][k] == figures[1][k] and not approx else 'NO'
        print('| %d | `%s` | %s | `%s` | %s%s | %s |' % (
            k + 1, body.replace('\n', ' ').replace('|', '\\|'), number(peer_value), query.replace('|', '\\|'),
            number(value), approx, same))
    for s, (label, _) in enumerate(settings):
        for p, (pace, _) in enumerate(paces):
            print()
            print('%s, %s: the whole peer process includes cqp start and corpus selection (alone: %.1f ms '
                  'processor, %.1f ms wall); the warm one runs the commands only' % (
                      label, pace, 1000 * median(baseline[s], 1), 1000 * median(baseline[s], 0)))
            print()
            print('| # | our query | peer CPU ms | warm peer CPU ms | our CPU ms | ours / peer | ours / warm peer | '
                  'peer wall ms | warm peer wall ms | our wall ms | ours / warm peer |')
            print('|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|')
            for k in range(n):
                whole, hot, mine = (times[s][p][side][k] for side in range(len(sides)))
                pc, wc, oc = median(whole, 1), median(hot, 1), median(mine, 1)
                pw, ww, ow = median(whole, 0), median(hot, 0), median(mine, 0)
                ratio = lambda a, b: '%.2f' % (a / b) if b else '-'
                print('| %d | `%s` | %.2f | %.2f | %.2f | %s | %s | %.2f | %.2f | %.2f | %s |' % (
                    k + 1, OURS[k].replace('|', '\\|'), 1000 * pc, 1000 * wc, 1000 * oc, ratio(oc, pc),
                    ratio(oc, wc), 1000 * pw, 1000 * ww, 1000 * ow, ratio(ow, ww)))


def default_capacities(args):
    """Our multi-word queries once with the capacities of the default configuration and once raised."""
    index = os.path.join(args.work, 'index')
    config_path = os.path.join(index, 'config.txt')
    raised = read_config(config_path)
    default = json.loads(json.dumps(raised))
    for key in RAISED_CAPACITIES:
        default['SizeInfo'].pop(key, None)
    picked = sorted({q for q in OURS if '=>' not in q}, key=OURS.index)
    totals = {}
    try:
        for label, config in (('default', default), ('raised', raised)):
            write_config(config_path, config)
            ours = OurEngine(args.release, args.parser, index, os.path.join(args.scratch, 'answer.json'))
            for query in picked:
                ours.run(query)
                totals[label, query] = figure(ours.answer_path)
            ours.close()
    finally:
        write_config(config_path, raised)
    print()
    print('our joins with the default capacities (102,400 each) and with %s:' %
          ', '.join('%s %d' % item for item in RAISED_CAPACITIES.items()))
    print()
    print('| our query | Total, default | Total, raised |')
    print('|---|---:|---:|')
    for query in picked:
        d, r = totals['default', query], totals['raised', query]
        print('| `%s` | %s%s | %s%s |' % (query, '{:,}'.format(d[0]) if isinstance(d[0], int) else d[0], d[1],
                                         '{:,}'.format(r[0]) if isinstance(r[0], int) else r[0], r[1]))


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest='cmd', required=True)
    b = sub.add_parser('build')
    for name in ('work', 'name', 'vrt', 'input', 'release'):
        b.add_argument(name)
    b.add_argument('rounds', type=int)
    q = sub.add_parser('queries')
    for name in ('work', 'name'):
        q.add_argument(name)
    q.add_argument('runs', type=int)
    for name in ('release', 'parser'):
        q.add_argument(name)
    q.add_argument('--pause', type=float, default=0.3, help='seconds an engine is idle before each query of '
                   'the idle pace; 0 runs back to back only')
    d = sub.add_parser('default')
    for name in ('work', 'name', 'release', 'parser'):
        d.add_argument(name)
    args = ap.parse_args()
    # What a run writes for itself (our answers, the peer's query outputs) stays out of the shared work
    # folder, where two runs at once would read each other's.
    with tempfile.TemporaryDirectory(prefix='peer_compare_') as scratch:
        args.scratch = scratch
        {'build': build, 'queries': queries, 'default': default_capacities}[args.cmd](args)


if __name__ == '__main__':
    main()
