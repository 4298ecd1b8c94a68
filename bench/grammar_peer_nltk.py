#!/usr/bin/python3
"""The peer of the grammar benchmark: NLTK's RegexpParser over the same sentences.

Usage: grammar_peer_nltk.py GRAMMAR SENTENCES OUT
GRAMMAR is an NLTK chunk grammar (lines beginning with '#' are comments), SENTENCES the JSON lines of
grammar_peer_input.py. Chunks every sentence in this one process and writes
each sentence's chunks to OUT as "first-last" column spans (one column a
character, as the grammar library counts them), a line per sentence. Prints
"sentences seconds chunks peak_rss_kb"; the time covers the chunking alone.
"""
import json
import resource
import sys
import time

import nltk


def main():
    grammar_path, sentences_path, out_path = sys.argv[1:4]
    with open(grammar_path, encoding='utf-8') as f:
        # NLTK's grammars have no comments: lines beginning with '#' are ours.
        parser = nltk.RegexpParser(''.join(line for line in f if not line.startswith('#')))
    with open(sentences_path, encoding='utf-8') as f:
        sentences = [json.loads(line) for line in f if line.strip()]
    tagged = [list(zip(s['Units'], s['POS'])) for s in sentences]
    start = time.perf_counter()
    trees = [parser.parse(tokens) for tokens in tagged]
    seconds = time.perf_counter() - start
    chunks = 0
    with open(out_path, 'w', encoding='utf-8') as out:
        for tree in trees:
            spans, column = [], 0
            for node in tree:
                if isinstance(node, nltk.Tree):
                    width = sum(len(word) for word, _ in node.leaves())
                    spans.append('%d-%d' % (column, column + width - 1))
                else:
                    width = len(node[0])
                column += width
            chunks += len(spans)
            out.write(' '.join(spans) + '\n')
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(len(tagged), '%.6f' % seconds, chunks, peak)


if __name__ == '__main__':
    main()
