#!/usr/bin/python3
"""Writes a segmented, tagged training corpus from Debian's fortunes-zh.

The sayings of fortunes-zh (chinese, tang300, song100) are cut into
sentences and segmented and tagged by python3-jieba, so a model trained on
them learns jieba's segmentation. The corpus is in the form crf_train.py,
make_pos_dict.py and crf_eval.py read: OUT_DIR/files.list names one document
file a line, each holding one sentence a line as "word/POS word/POS". A
document holds 10 sayings; every tenth document (the tenth first) is held
out from training for the evaluation and named in OUT_DIR/heldout.txt.

Usage: fortune_corpus.py OUT_DIR [--sayings N] [--fortunes DIR]
"""

import argparse
import os
import re

import jieba
import jieba.posseg

FORTUNES = '/usr/share/games/fortunes'
FILES = ('chinese.u8', 'tang300.u8', 'song100.u8')
SAYINGS_PER_DOCUMENT = 10
ESCAPE = re.compile(r'\x1b\[[0-9;]*m')
SENTENCE_END = re.compile(r'(?<=[。！？；])')


def sayings(path):
    """The sayings of a fortune file, without their attribution lines."""
    with open(path, encoding='utf-8', errors='replace') as f:
        text = ESCAPE.sub('', f.read())
    for saying in text.split('\n%\n'):
        lines = [line for line in saying.split('\n') if not line.strip().startswith('--')]
        yield '\n'.join(lines)


def sentences(saying):
    """Sentences of a saying: a line break within a paragraph only wraps it."""
    for paragraph in re.split(r'\n\s*\n', saying):
        text = ''.join(line.strip() for line in paragraph.split('\n'))
        for sentence in SENTENCE_END.split(text):
            if sentence.strip():
                yield sentence.strip()


def tagged(sentence):
    return ' '.join('%s/%s' % (pair.word, pair.flag) for pair in jieba.posseg.cut(sentence)
                    if pair.word.strip())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('out')
    ap.add_argument('--sayings', type=int, default=0, help='the first N sayings only (0: all)')
    ap.add_argument('--fortunes', default=FORTUNES, help='the folder of the fortune files')
    args = ap.parse_args()
    out = args.out
    jieba.setLogLevel(60)
    os.makedirs(os.path.join(out, 'docs'), exist_ok=True)
    all_sayings = [s for name in FILES for s in sayings(os.path.join(args.fortunes, name))]
    if args.sayings:
        all_sayings = all_sayings[:args.sayings]
    names, heldout = [], []
    for start in range(0, len(all_sayings), SAYINGS_PER_DOCUMENT):
        name = 'f%05d' % (start // SAYINGS_PER_DOCUMENT)
        with open(os.path.join(out, 'docs', name + '.txt'), 'w', encoding='utf-8') as f:
            for saying in all_sayings[start:start + SAYINGS_PER_DOCUMENT]:
                for sentence in sentences(saying):
                    line = tagged(sentence)
                    if line:
                        f.write(line + '\n')
        names.append(name)
        if len(names) % 10 == 0:
            heldout.append(name)
    with open(os.path.join(out, 'files.list'), 'w', encoding='utf-8') as f:
        f.write(''.join('docs/%s.txt\n' % name for name in names))
    with open(os.path.join(out, 'heldout.txt'), 'w', encoding='utf-8') as f:
        f.write('# Every tenth document, held out from training.\n')
        f.write(''.join(name + '\n' for name in heldout))
    print('%d sayings in %d documents, %d held out' % (len(all_sayings), len(names), len(heldout)))


if __name__ == '__main__':
    main()
