#!/usr/bin/python3
"""The full-text benchmark beside Xapian at a real size (bench/fulltext.sh).

  bench_fulltext_peer.py build INPUT_DIR DB
      Indexes the words of the builder's input (split by the builder's rules,
      compare_fulltext_xapian.py) into a Xapian database of whole documents at
      DB and prints "xapian_build wall W cpu C": the seconds of the indexing
      alone (the words are read and split before).

  bench_fulltext_peer.py query INPUT_DIR INDEX_DIR DRIVER DB XAPIAN_DRIVER [QUERIES [ROUNDS]]
      Makes QUERIES (default 200) queries of 1 to 3 words, a third from each
      document-frequency band (2-19, 20-499, 500 and more documents), and runs
      them ROUNDS times (default 5) in one interleaved run: each query goes to
      ours (DRIVER, the tests' fulltext_ranking program reading queries from
      its standard input) and then to Xapian (XAPIAN_DRIVER,
      bench/fulltext_xapian.cpp: an Enquire over DB with BM25Weight and the
      same k1, b and k3), both in C++, both timing the ten best three times:
      as a first search (our posting cache emptied before it, Xapian's
      database opened afresh), a second (the same query right after, which
      fills our cache with the terms' scored postings) and cached (a later
      one). Prints the median and p95 of wall and CPU time of each and their
      ratios, first and second searches also by the band of the query's most
      frequent word, and checks our ten best
      of every query against BM25 recomputed from Xapian's statistics (per
      field database, as rank_fulltext_xapian.py). With FULLTEXT_BEFORE set
      to "DRIVER INDEX_DIR" (an earlier build of ours and its index), that
      driver runs in the same interleaved run as a third side, "before".
"""

import json
import os
import random
import subprocess
import sys
import time

import xapian

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_fulltext_xapian import MAX_XAPIAN_TERM, read_named_documents  # noqa: E402
from rank_fulltext_xapian import best_problems, percentile, recompute, size_value  # noqa: E402

BEST = 10
BANDS = [(2, 20), (20, 500), (500, None)]


def load(input_dir):
    with open(os.path.join(input_dir, 'config.txt')) as f:
        config = json.load(f)
    return config, list(read_named_documents(input_dir, config))


def whole_documents(documents):
    for _, records in documents:
        counts = {}
        for _, words in records:
            for word in words:
                counts[word] = counts.get(word, 0) + 1
        yield counts


def build(input_dir, db_path):
    _, documents = load(input_dir)
    prepared = list(whole_documents(documents))
    wall, cpu = time.perf_counter(), time.process_time()
    db = xapian.WritableDatabase(db_path, xapian.DB_CREATE_OR_OVERWRITE)
    for counts in prepared:
        doc = xapian.Document()
        for word, wdf in counts.items():
            if len(word) <= MAX_XAPIAN_TERM:
                doc.add_term(word, wdf)
        db.add_document(doc)
    db.commit()
    db.close()
    print('xapian_build wall %.3f cpu %.3f' % (time.perf_counter() - wall, time.process_time() - cpu))


def make_queries(db, count):
    terms = [[] for _ in BANDS]
    for item in db.allterms():
        term, df = item.term, item.termfreq
        if b'/' in term:
            continue
        for band, (low, high) in enumerate(BANDS):
            if df >= low and (high is None or df < high):
                terms[band].append(term)
    pick = random.Random(20261212)
    queries = []
    # A band may hold fewer terms than a query takes (a corpus scaled by
    # copies has few rare ones); an empty band gives no queries.
    bands = [band for band in terms if band]
    for i in range(count):
        band = bands[i % len(bands)]
        queries.append(pick.sample(band, min(len(band), 1 + (i // len(BANDS)) % 3)))
    return queries


def field_databases(documents):
    fields = {}  # field -> (database, {docid: document number})
    for d, (_, records) in enumerate(documents):
        for field, words in records:
            counts = {}
            for word in words:
                counts[word] = counts.get(word, 0) + 1
            doc = xapian.Document()
            for word, wdf in counts.items():
                if len(word) <= MAX_XAPIAN_TERM:
                    doc.add_term(word, wdf)
            if field not in fields:
                fields[field] = (xapian.WritableDatabase('', xapian.DB_BACKEND_INMEMORY), {})
            fields[field][1][fields[field][0].add_document(doc)] = d
    return fields


def timings(process, prefixes):
    """Reads lines of a driver up to its "T" line: the "D" lines as (name,
    score) and the "F", "S" and "T" lines as (wall, cpu) by their letter."""
    found, times = [], {}
    while True:
        line = process.stdout.readline()
        if not line:
            raise SystemExit('a ranking driver stopped')
        if line.startswith(b'D '):
            name, score = line[2:].rstrip(b'\n').rsplit(b' ', 1)
            found.append((name, float(score)))
        elif line[:2] in prefixes:
            wall, cpu = line[2:].split()
            times[line[:1]] = (float(wall), float(cpu))
            if line.startswith(b'T '):
                return found, times


def band_of(db, words):
    df = max(db.get_termfreq(word) for word in words)
    return next(b for b, (low, high) in enumerate(BANDS) if df >= low and (high is None or df < high))


def query(input_dir, index_dir, driver, db_path, xapian_driver, count, rounds):
    config, documents = load(input_dir)
    k1, k3, b = size_value(config, 'BM_K1', 2), size_value(config, 'BM_K2', 1), size_value(config, 'BM_B', 0.75)
    db = xapian.Database(db_path)
    n = db.get_doccount()
    queries = make_queries(db, count)

    ours = subprocess.Popen([os.path.abspath(driver), 'config.txt', os.path.abspath(index_dir), '-'],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=index_dir)
    theirs = subprocess.Popen([os.path.abspath(xapian_driver), db_path, str(k1), str(b), str(k3)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    sides = [('ours', ours), ('Xapian', theirs)]
    if os.environ.get('FULLTEXT_BEFORE'):
        before_driver, before_index = os.environ['FULLTEXT_BEFORE'].split()
        sides.append(('before', subprocess.Popen([os.path.abspath(before_driver), 'config.txt',
                                                  os.path.abspath(before_index), '-'],
                                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=before_index)))
    best = {}
    # (kind, side) -> [(wall, cpu, band)]; kind F first search, S second, T cached
    times = {(kind, side): [] for kind in (b'F', b'S', b'T') for side, _ in sides}
    for _ in range(rounds):
        for i, words in enumerate(queries):
            band = band_of(db, words)
            for side, process in sides:
                process.stdin.write(b' '.join(words) + b'\n')
                process.stdin.flush()
                found, measured = timings(process, (b'F ', b'S ', b'T '))
                if side == 'ours':
                    best.setdefault(i, found)
                for kind, (wall, cpu) in measured.items():
                    times[(kind, side)].append((wall, cpu, band))
    for _, process in sides:
        process.stdin.close()
        process.wait()

    fields = field_databases(documents)
    names = [name for name, _ in documents]
    problems = []
    for i, words in enumerate(queries):
        problems += best_problems(i, best.get(i, []), recompute(fields, db, words, k1, b, k3), names)

    def figures(kind, side, band=None):
        rows = [t for t in times[(kind, side)] if band is None or t[2] == band]
        wall, cpu = sorted(t[0] for t in rows), sorted(t[1] for t in rows)
        return [percentile(wall, 0.5), percentile(wall, 0.95), percentile(cpu, 0.5), percentile(cpu, 0.95),
                wall[-1]]

    print('documents %d, %d queries of 1-3 words (df bands %s), %d interleaved rounds, load %s'
          % (n, len(queries), ', '.join('%d-%s' % (lo, hi - 1 if hi else '') for lo, hi in BANDS), rounds,
             ' '.join(open('/proc/loadavg').read().split()[:3])))
    print('%-34s %9s %9s %9s %9s %9s' % ('ten best, ms', 'median', 'p95', 'CPU med', 'CPU p95', 'worst'))
    rows = [('first search', b'F', None), ('second search', b'S', None), ('cached', b'T', None)]
    rows += [('%s search, top df %d-%s' % (title, lo, hi - 1 if hi else ''), kind, band)
             for title, kind in (('first', b'F'), ('second', b'S')) for band, (lo, hi) in enumerate(BANDS)]
    for title, kind, band in rows:
        measured = {side: figures(kind, side, band) for side, _ in sides}
        for side, _ in sides:
            print('%-34s %9.4f %9.4f %9.4f %9.4f %9.3f' % ('%s, %s' % (title, side), *measured[side]))
        for side, _ in sides[1:]:
            print('%-34s %9.2f %9.2f %9.2f %9.2f %9.2f'
                  % ('%s, ours/%s' % (title, side),
                     *[o / x if x else float('nan') for o, x in zip(measured['ours'], measured[side])]))
    print('ten best equal BM25 recomputed from Xapian statistics: %s (%d problems)'
          % ('yes' if not problems else 'NO', len(problems)))
    for problem in problems[:10]:
        print('  ' + problem)
    return 0 if not problems else 1


def main():
    args = sys.argv[1:]
    if len(args) == 3 and args[0] == 'build':
        build(args[1], args[2])
        return 0
    if len(args) in (6, 7, 8) and args[0] == 'query':
        count = int(args[6]) if len(args) > 6 else 200
        rounds = int(args[7]) if len(args) > 7 else 5
        return query(args[1], args[2], args[3], args[4], args[5], count, rounds)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main())
