#!/usr/bin/python3
"""The peer of the grammar benchmark: NLTK's RegexpParser over the same sentences.

Usage: grammar_peer_nltk.py GRAMMAR SENTENCES OUT
GRAMMAR is an NLTK chunk grammar of one stage or more (lines beginning with '#'
are comments), SENTENCES the JSON lines of grammar_peer_input.py. Chunks every
sentence in this one process and writes each sentence's chunks, those inside
other chunks included, to OUT as "LABEL:first-last" column spans (one column a
character, as the grammar library counts them), a line per sentence. Prints
"sentences seconds chunks peak_rss_kb cpu_seconds"; the times (wall clock and
the process's processor time) cover a pass that chunks every sentence and
drops each tree at once: a program that kept every tree would pay for them in
the garbage collector's passes, which the time would then count. A second,
untimed pass writes the chunks.
"""
import json
import resource
import sys
import time

import nltk


def labelled_spans(tree, column, spans):
    """Appends the spans of the chunks in tree, which starts at column; returns its width."""
    start = column
    for node in tree:
        if isinstance(node, nltk.Tree):
            column += labelled_spans(node, column, spans)
        else:
            column += len(node[0])
    if tree.label() != 'S':
        spans.append('%s:%d-%d' % (tree.label(), start, column - 1))
    return column - start


def main():
    grammar_path, sentences_path, out_path = sys.argv[1:4]
    with open(grammar_path, encoding='utf-8') as f:
        # NLTK's grammars have no comments: lines beginning with '#' are ours.
        parser = nltk.RegexpParser(''.join(line for line in f if not line.startswith('#')))
    with open(sentences_path, encoding='utf-8') as f:
        sentences = [json.loads(line) for line in f if line.strip()]
    tagged = [list(zip(s['Units'], s['POS'])) for s in sentences]
    # The timed pass drops each tree at once; a second pass writes the chunks.
    wall, cpu = time.perf_counter(), time.process_time()
    for tokens in tagged:
        parser.parse(tokens)
    wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
    chunks = 0
    with open(out_path, 'w', encoding='utf-8') as out:
        for tokens in tagged:
            spans = []
            labelled_spans(parser.parse(tokens), 0, spans)
            chunks += len(spans)
            out.write(' '.join(spans) + '\n')
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(len(tagged), '%.6f' % wall, chunks, peak, '%.6f' % cpu)


if __name__ == '__main__':
    main()
