#!/usr/bin/python3
"""The full-text benchmark beside Xapian at a real size (bench/fulltext.sh).

  bench_fulltext_peer.py build INPUT_DIR DB
      Indexes the words of the builder's input (split by the builder's rules,
      compare_fulltext_xapian.py) into a Xapian database of whole documents at
      DB and prints "xapian_build wall W cpu C": the seconds of the indexing
      alone (the words are read and split before).

  bench_fulltext_peer.py query INPUT_DIR INDEX_DIR DRIVER DB [QUERIES [ROUNDS]]
      Makes QUERIES (default 200) queries of 1 to 3 words, a third from each
      document-frequency band (2-19, 20-499, 500 and more documents), and runs
      them ROUNDS times (default 5) in one interleaved run: each query goes to
      ours (DRIVER, the tests' fulltext_ranking program reading queries from
      its standard input, which times one ranked search of the ten best) and
      then to Xapian (an Enquire over DB with BM25Weight and the same k1, b and
      k3, the ten best). Prints the median and p95 of both and their ratios,
      and checks our ten best of every query against BM25 recomputed from
      Xapian's statistics (per field database, as rank_fulltext_xapian.py).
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
    for i in range(count):
        band = terms[i % len(BANDS)]
        queries.append(pick.sample(band, 1 + (i // len(BANDS)) % 3))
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


def query(input_dir, index_dir, driver, db_path, count, rounds):
    config, documents = load(input_dir)
    k1, k3, b = size_value(config, 'BM_K1', 2), size_value(config, 'BM_K2', 1), size_value(config, 'BM_B', 0.75)
    db = xapian.Database(db_path)
    n = db.get_doccount()
    queries = make_queries(db, count)
    enquire = xapian.Enquire(db)
    enquire.set_weighting_scheme(xapian.BM25Weight(k1, 0, k3, b, 0))

    ours = subprocess.Popen([os.path.abspath(driver), 'config.txt', os.path.abspath(index_dir), '-'],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=index_dir)
    best = {}
    ours_ms, theirs_ms = [], []
    for _ in range(rounds):
        for i, words in enumerate(queries):
            ours.stdin.write(b' '.join(words) + b'\n')
            ours.stdin.flush()
            found = []
            while True:
                line = ours.stdout.readline()
                if not line:
                    raise SystemExit('the ranking driver stopped')
                if line.startswith(b'D '):
                    name, score = line[2:].rstrip(b'\n').rsplit(b' ', 1)
                    found.append((name, float(score)))
                elif line.startswith(b'T '):
                    ours_ms.append(float(line[2:]))
                    break
            best.setdefault(i, found)
            start = time.perf_counter()
            enquire.set_query(xapian.Query(xapian.Query.OP_OR, words))
            enquire.get_mset(0, BEST)
            theirs_ms.append((time.perf_counter() - start) * 1000)
    ours.stdin.close()
    ours.wait()

    fields = field_databases(documents)
    names = [name for name, _ in documents]
    problems = []
    for i, words in enumerate(queries):
        problems += best_problems(i, best.get(i, []), recompute(fields, db, words, k1, b, k3), names)

    ours_ms.sort()
    theirs_ms.sort()
    om, op = percentile(ours_ms, 0.5), percentile(ours_ms, 0.95)
    xm, xp = percentile(theirs_ms, 0.5), percentile(theirs_ms, 0.95)
    print('documents %d, %d queries of 1-3 words (df bands %s), %d interleaved rounds'
          % (n, len(queries), ', '.join('%d-%s' % (lo, hi - 1 if hi else '') for lo, hi in BANDS), rounds))
    print('%-22s %10s %10s' % ('query latency (ms)', 'median', 'p95'))
    print('%-22s %10.4f %10.4f' % ('ours', om, op))
    print('%-22s %10.4f %10.4f' % ('Xapian', xm, xp))
    print('%-22s %10.2f %10.2f' % ('ratio ours/Xapian', om / xm, op / xp))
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
    if len(args) in (5, 6, 7) and args[0] == 'query':
        count = int(args[5]) if len(args) > 5 else 200
        rounds = int(args[6]) if len(args) > 6 else 5
        return query(args[1], args[2], args[3], args[4], count, rounds)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main())
