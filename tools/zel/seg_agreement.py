#!/usr/bin/python3
"""Compares the words and tags of zel_seg with the held-out reference.

Reads the held-out documents of a corpus (the form of fortune_corpus.py),
runs their sentences through the segmenter program in one go and prints the
word F1 against the reference (jieba's words) and the share of the words cut
alike that got the reference's tag.

Usage: seg_agreement.py ZEL_SEG MODEL DICT CORPUS_DIR HELDOUT_LIST
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crf_eval import f1, spans  # noqa: E402
from crf_train import read_sentences  # noqa: E402


def split_tagged(token):
    word, _, tag = token.rpartition('/')
    return (word, tag) if word else (token, '')


def main():
    program, model, dictionary, corpus, heldout_path = sys.argv[1:6]
    with open(heldout_path, encoding='utf-8') as f:
        heldout = {line.strip() for line in f if line.strip() and not line.startswith('#')}
    # A blank inside a sentence cannot be told from the blank between words.
    gold = [s for s in read_sentences(corpus, heldout, True, with_tags=True)
            if ' ' not in ''.join(w for w, _ in s)]
    text = ''.join(''.join(w for w, _ in s) + '\n' for s in gold)
    run = subprocess.run([program, model, dictionary], input=text.encode(), stdout=subprocess.PIPE, check=True)
    answers = run.stdout.decode().split('\n')
    hit = predicted = reference = tagged = same_tag = 0
    for sentence, answer in zip(gold, answers):
        ours = [split_tagged(t) for t in answer.split()]
        if ''.join(w for w, _ in ours) != ''.join(w for w, _ in sentence):
            ours = []  # a character the GBK conversion changed: nothing is counted as found
        ours_spans = dict(zip(spans([w for w, _ in ours]), (t for _, t in ours)))
        gold_spans = dict(zip(spans([w for w, _ in sentence]), (t for _, t in sentence)))
        alike = ours_spans.keys() & gold_spans.keys()
        hit += len(alike)
        predicted += len(ours_spans)
        reference += len(gold_spans)
        tagged += len(alike)
        same_tag += sum(ours_spans[s] == gold_spans[s] for s in alike)
    print('held-out sentences: %d' % len(gold))
    print('word F1 against jieba: %.4f' % f1(hit, predicted, reference))
    print('tags as jieba gives them, on the words cut alike: %.4f' % (same_tag / tagged if tagged else 0.0))


if __name__ == '__main__':
    main()
