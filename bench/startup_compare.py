#!/usr/bin/env python3
"""Start plus one query, ours beside the peers, in interleaved rounds (bench/startup.sh).

  startup_compare.py structured INDEX QAV NAME RUNS
      Each round runs `qav query INDEX "中国 => count"` and the peer's `cqp -c -f FILE` that selects
      corpus NAME and counts [word="中国"] (cwb_bench.py of PEERS); each is a process of its own
      that starts its engine on the index and answers. Prints the medians of their processor time
      (user and system, the process's children's rusage) and wall time, and the ratios.
  startup_compare.py fulltext INDEX DRIVER PARSER QAV DB XAPIAN_DRIVER RUNS
      For each band of document frequency (2-19, 20-499, 500 and more), each round starts our
      full-text engine on INDEX and runs one ranked query of two words, the more frequent in
      that band (picked from DB's terms as bench_fulltext_peer.py picks them), in the driver
      bench/start_query.cpp, and opens the Xapian database DB and runs the same words (BM25, ten
      best) in XAPIAN_DRIVER (bench/start_query_xapian.cpp), both fresh C++ processes that time
      both steps inside themselves; prints those times and those of the whole processes. Also
      prints `qav query INDEX WORDS` as a whole process.
Both also run ours with the index's verification stamp removed first, so that the start reads
every index file whole, as every start did before the stamp: in rounds of their own after the
others, since a start that reads the files leaves them cached in small pieces, which the next
start pays for (a settled index is mapped in huge ones). A warm-up round comes first (page
cache); only ratios within one run count.
"""
import os
import resource
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.environ.get('PEERS', '/work/shared/peers'))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools'))


def child_run(cmd):
    """(processor ms, wall ms, stderr) of a child process that must succeed."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    wall = time.perf_counter()
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - wall
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        raise SystemExit('%s failed: %s' % (cmd, done.stderr.decode(errors='replace')))
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return 1000 * cpu, 1000 * wall, done.stderr.decode(errors='replace')


def without_stamp(index, step):
    """The step run after removing the index's verification stamp (which the start writes again)."""
    def run():
        stamp = os.path.join(index, 'Verified.dat')
        if os.path.exists(stamp):
            os.remove(stamp)
        return step()
    return run


def rounds(runs, steps):
    """Runs every step once per round after a warm-up round; per step the list of its results."""
    results = [[] for _ in steps]
    for round_no in range(runs + 1):
        for k, step in enumerate(steps):
            result = step()
            if round_no:
                results[k].append(result)
    return results


def table(rows, runs):
    print('medians of %d interleaved rounds' % runs)
    print('%-44s %10s %10s' % ('start plus one query', 'CPU ms', 'wall ms'))
    for label, samples in rows:
        print('%-44s %10.2f %10.2f' % (label, statistics.median(s[0] for s in samples),
                                       statistics.median(s[1] for s in samples)))


def ratio(label, ours, peer):
    cpu = statistics.median(s[0] for s in ours) / statistics.median(s[0] for s in peer)
    wall = statistics.median(s[1] for s in ours) / statistics.median(s[1] for s in peer)
    print('%-44s %10.2f %10.2f' % (label, cpu, wall))


def structured(index, qav, name, runs):
    import cwb_bench
    cqp = [os.path.join(cwb_bench.CWB, 'cqp'), '-c', '-r', cwb_bench.REG, '-f',
           cwb_bench.cqp_file(name, 'A = [word="中国"];\nsize A;')]
    ours = [qav, 'query', index, '中国 => count']
    peer_times, our_times = rounds(runs, [lambda: child_run(cqp)[:2], lambda: child_run(ours)[:2]])
    unstamped_times, = rounds(runs, [without_stamp(index, lambda: child_run(ours)[:2])])
    table([('peer: cqp process', peer_times), ('ours: qav query process', our_times),
           ('ours: the same, every file read whole', unstamped_times)], runs)
    ratio('ratio ours/peer', our_times, peer_times)
    ratio('ratio ours/peer, every file read whole', unstamped_times, peer_times)


def driver_times(cmd):
    """(processor ms, wall ms) of start plus query, as the driver timed them inside its process."""
    _, _, err = child_run(cmd)
    steps = {line.split()[0]: line.split()[1:] for line in err.splitlines() if line[:6] in ('start ', 'query ')}
    return tuple(float(steps['start'][i]) + float(steps['query'][i]) for i in (0, 1))


def fulltext(index, driver, parser, qav, db_path, xapian_driver, runs):
    import xapian
    from bench_fulltext_peer import BANDS, make_queries
    # Queries 4 to 6 are of two words each, both of one band: the first band, the second, the third.
    for band, words in enumerate(make_queries(xapian.Database(db_path), 2 * len(BANDS))[len(BANDS):]):
        low, high = BANDS[band]
        text = b' '.join(words).decode('gbk')
        print('query: %s (df %d%s)' % (text, low, '-%d' % (high - 1) if high else ' or more'))
        fulltext_query(index, driver, parser, qav, db_path, xapian_driver, runs, words, text)


def fulltext_query(index, driver, parser, qav, db_path, xapian_driver, runs, words, text):
    peer_in = [xapian_driver, db_path, '2', '0.75', '1'] + list(words)  # the terms' own bytes
    ours_in = [driver, parser, index, text]
    ours_process = [qav, 'query', index, text]
    peer_times, peer_process, our_times, our_driver_process, process_times = rounds(
        runs, [lambda: driver_times(peer_in), lambda: child_run(peer_in)[:2], lambda: driver_times(ours_in),
               lambda: child_run(ours_in)[:2], lambda: child_run(ours_process)[:2]])
    unstamped_times, = rounds(runs, [without_stamp(index, lambda: driver_times(ours_in))])
    table([('Xapian: open and query, in its process', peer_times),
           ('Xapian: its whole process', peer_process),
           ('ours: QAV_Init and QAV_RunQAV, in its process', our_times),
           ('ours: the same, the whole process', our_driver_process),
           ('ours: the same, every file read whole', unstamped_times),
           ('ours: qav query, the whole process', process_times)], runs)
    ratio('ratio ours/Xapian (in the process)', our_times, peer_times)
    ratio('ratio ours/Xapian (whole processes)', our_driver_process, peer_process)
    ratio('ratio ours/Xapian, every file read whole', unstamped_times, peer_times)


def main():
    args = sys.argv[1:]
    if len(args) == 5 and args[0] == 'structured':
        structured(args[1], args[2], args[3], int(args[4]))
        return 0
    if len(args) == 8 and args[0] == 'fulltext':
        fulltext(args[1], args[2], args[3], args[4], args[5], args[6], int(args[7]))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main())
