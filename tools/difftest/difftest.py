#!/usr/bin/env python3
"""Differential tester of the retrieval engine: random queries of every form docs/query-language.md
shows, answered by `qav` and by a reference counted from the manual over the same corpus input.

A difference is one of:
  limit  the answer is the reference's without the hits a README limit lets the engine miss
         (readme_limits.py, by rule), an answer over more than 200,000 hits that says it is
         "Approximate" (sampled, as the query guide says), or one refused as longer than the
         library's answer buffer;
  known  an open fault listed in known_faults.py (reported, not failed);
  fault  anything else: the tester fails and prints the query, both answers and the corpus.

usage:
  difftest.py QAV --generated N [--queries Q] [--seed S] [--work DIR]
      N generated corpora (gen_corpus.py), Q queries on each
  difftest.py QAV --corpus CONFIG CORPUS_LIST [--index DIR] [--queries Q] [--seed S] [--work DIR]
      a corpus of your own (its build must read it with one thread: "ThreadNum_Count" 1)
"""
import argparse
import collections
import json
import os
import random
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import compare  # noqa: E402
import gen_corpus  # noqa: E402
import known_faults  # noqa: E402
import qav_runner  # noqa: E402
from corpus import Corpus  # noqa: E402
from queries import Generator, Query  # noqa: E402
from readme_limits import ReadmeLimits  # noqa: E402
from reference import Reference, TooLarge, answer  # noqa: E402


# docs/query-language.md, "Reading the answers": a context answer over more than 200,000 hits is sampled
# or stops at the end of its page with an estimate of "Total", and a search past a capacity of the index
# configuration keeps what fits; each answers "Approximate". The hits are those of the search, before
# limit ranges, document filters, the base and conditions, which the engine applies as it walks them.
SAMPLED = 200000


def _searched_hits(ref, query, hits):
    """The most hits the search may have, in any reading of its set operators."""
    searched = Query(query.units, query.relations, query.output, setops=query.setops)
    if not (query.limits or query.authors or query.filters or query.base or query.conditions or query.variants() > 1):
        return len(hits)
    return max(len(ref.hits(searched, None, v)) for v in range(query.variants()))


class Tally:
    def __init__(self):
        self.queries = self.corpora = 0
        self.kinds = collections.Counter()
        self.known = collections.Counter()
        self.faults = []

    def line(self):
        known = ", ".join("%s %d" % kv for kv in sorted(self.known.items()))
        unchecked = self.kinds["unchecked"]
        return ("%d queries over %d corpora: %d same, %d README limit, %d known open fault%s, %d fault%s"
                % (self.queries, self.corpora, self.kinds["same"], self.kinds["limit"], self.kinds["known"],
                   " (%s)" % known if known else "", self.kinds["fault"],
                   ", %d too large for the reference" % unchecked if unchecked else ""))


class Context:
    """What the rules of known faults read about one query: the corpus, its reference, the engine's answer."""

    def __init__(self, corpus, ref):
        self.corpus, self.ref = corpus, ref
        self.query = self.got = None
        self.answers = []  # the reference's answer, and the answer without the hits of README limits


def check_corpus(qav, config, corpus_list, index, count, seed, tally, show):
    corpus = Corpus(config, corpus_list)
    if not corpus.lines:
        return
    ref = Reference(corpus)
    limits = ReadmeLimits(corpus, {corpus.lines[-1].words[-1].position})
    generator = Generator(corpus, seed)
    queries = [generator.query() for _ in range(count)]
    texts = [q.render() for q in queries]
    answers = qav_runner.answers(qav, index, texts)
    tally.corpora += 1
    context = Context(corpus, ref)
    for query, text, got in zip(queries, texts, answers):
        tally.queries += 1
        if got.get("error", "").startswith(qav_runner.TOO_LONG):
            tally.kinds["limit"] += 1  # longer than an answer holds (include/qavlib.h), and refused as such
            continue
        try:
            _classify(ref, limits, context, query, text, got, corpus_list, tally, show)
        except TooLarge:
            # Past what the reference holds in memory: a sampled or cut answer is as the guide says,
            # any other is left unchecked (and counted as such).
            tally.kinds["limit" if got.get("Approximate") else "unchecked"] += 1


def _classify(ref, limits, context, query, text, got, corpus_list, tally, show):
    hits = ref.hits(query)
    if got.get("Approximate") and _searched_hits(ref, query, hits) > SAMPLED:
        tally.kinds["limit"] += 1  # a result this large is sampled or cut, and says so
        return
    full = answer(ref, query, hits)
    why = compare.differs(got, full, query)
    if why is None or _another_reading(ref, query, got, None):
        tally.kinds["same"] += 1
        return
    strict = answer(ref, query, ref.hits(query, limits.keeps))
    if compare.differs(got, strict, query) is None or _another_reading(ref, query, got, limits.keeps):
        tally.kinds["limit"] += 1
        return
    context.query, context.got, context.answers = query, got, [full, strict]
    fault = known_faults.match(context, query)
    if fault:
        tally.kinds["known"] += 1
        tally.known[fault] += 1
        return
    tally.kinds["fault"] += 1
    tally.faults.append((corpus_list, text, why))
    if len(tally.faults) <= show:
        print("FAULT  %s\n  corpus: %s\n  engine: %s\n  differs: %s\n  reference: %s"
              % (text, corpus_list, json.dumps(got, ensure_ascii=False)[:600], why, _short(full)))


def _another_reading(ref, query, got, keep):
    """Whether the engine answers as one of the other readings the manual leaves open."""
    return any(compare.differs(got, answer(ref, query, ref.hits(query, keep, v)), query) is None
               for v in range(1, query.variants()))


def _short(ref):
    if ref["Type"] == "Context":
        return "%d lines, e.g. %s" % (len(ref["Lines"]), [[str(ref["Render"](h)) for h in hits[:2]]
                                                          for hits in ref["Lines"][:3]])
    return json.dumps(ref, ensure_ascii=False)[:600]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("qav")
    ap.add_argument("--generated", type=int, default=0)
    ap.add_argument("--corpus", nargs=2, metavar=("CONFIG", "CORPUS_LIST"))
    ap.add_argument("--index", help="an index already built from --corpus")
    ap.add_argument("--queries", type=int, default=250)
    ap.add_argument("--seed", type=int, default=91)
    ap.add_argument("--work")
    ap.add_argument("--show", type=int, default=20, help="faults printed in full")
    a = ap.parse_args()
    work = a.work or tempfile.mkdtemp(prefix="difftest.")
    os.makedirs(work, exist_ok=True)
    tally, began = Tally(), time.time()
    try:
        if a.corpus:
            index = a.index or os.path.join(work, "index")
            if not a.index:
                qav_runner.build_index(a.qav, a.corpus[0], a.corpus[1], index)
            check_corpus(a.qav, a.corpus[0], a.corpus[1], index, a.queries, a.seed, tally, a.show)
        rng = random.Random(a.seed)
        for n in range(a.generated):
            folder = os.path.join(work, "corpus%02d" % n)
            config, corpus_list = gen_corpus.write_corpus(rng, folder)
            index = os.path.join(folder, "index")
            qav_runner.build_index(a.qav, config, corpus_list, index)
            check_corpus(a.qav, config, corpus_list, index, a.queries, rng.randrange(1 << 30), tally, a.show)
    finally:
        if not a.work:
            shutil.rmtree(work, ignore_errors=True)
    print(tally.line() + " in %.1f s" % (time.time() - began))
    for fault, n in sorted(tally.known.items()):
        print("  known %s: %d: %s" % (fault, n, known_faults.describe(fault)))
    return 1 if tally.kinds["fault"] else 0


if __name__ == "__main__":
    sys.exit(main())
