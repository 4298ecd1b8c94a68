#!/usr/bin/python3
"""Times the library's segmentation and tagging beside python3-jieba's (see seg.sh)."""

import os
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, 'tools', 'zel'))
from crf_train import read_sentences  # noqa: E402
from seg_lib import SegLib  # noqa: E402

import jieba  # noqa: E402
import jieba.posseg  # noqa: E402


def timed(label, fn, items, chars):
    """Characters per second over the items, by the wall clock and by processor time."""
    start, cpu = time.perf_counter(), time.process_time()
    for item in items:
        fn(item)
    seconds, cpu = time.perf_counter() - start, time.process_time() - cpu
    print('  %-34s %8.3f s %12.0f chars/s %8.3f CPU s %12.0f chars/CPU s' % (
        label, seconds, chars / seconds, cpu, chars / cpu))
    return chars / seconds, chars / cpu


def main():
    library, seg_dir, corpus, heldout_path, limit = sys.argv[1:6]
    limit = int(limit)
    with open(heldout_path, encoding='utf-8') as f:
        heldout = {line.strip() for line in f if line.strip() and not line.startswith('#')}
    sentences = []
    for words in read_sentences(corpus, heldout, True):
        sentences.append(words)
        if limit and len(sentences) >= limit:
            break
    texts = [''.join(w) for w in sentences]
    word_texts = [' '.join(w) for w in sentences]
    chars = sum(len(t) for t in texts)
    print('sentences: %d, characters: %d' % (len(texts), chars))

    lib = SegLib(library)
    lib.load(os.path.join(seg_dir, 'seg_model.bin'), os.path.join(seg_dir, 'pos_dict.bin'))
    jieba.setLogLevel(60)
    jieba.initialize()
    list(jieba.posseg.cut('预热'))

    ours_seg = timed('ours: CRF segmentation (ZEL_Seg)', lib.seg, texts, chars)
    peer_seg = timed('jieba.cut (HMM)', lambda t: list(jieba.cut(t)), texts, chars)
    ours_pos = timed('ours: tagging words (ZEL_POS)', lib.pos, word_texts, chars)
    peer_pos = timed('jieba.posseg.cut (HMM)', lambda t: list(jieba.posseg.cut(t)), texts, chars)
    print('load average: %.1f' % os.getloadavg()[0])
    print('speed ratio segmentation ours/jieba: %.2f x by the wall clock, %.2f x by processor time' % (
        ours_seg[0] / peer_seg[0], ours_seg[1] / peer_seg[1]))
    print('speed ratio tagging ours/jieba:      %.2f x by the wall clock, %.2f x by processor time '
          '(jieba segments as it tags)' % (ours_pos[0] / peer_pos[0], ours_pos[1] / peer_pos[1]))


if __name__ == '__main__':
    main()
