#!/usr/bin/python3
"""How often the lattice's segmentation gives the plain segmentation's words.

Picks sentences that hold ASCII letters or digits from a file of sentences
(one a line, plain or as "word/tag" tokens), segments and tags each with
ZEL_Seg and ZEL_POS, and again as a lattice with ZEL_GridSeg, and counts the
tokens of the plain answer that the lattice's answer has over the same
characters: as words alike, and as words with the same tag. The lattice holds
its text in full width and upper case, so words are compared in the plain
text's width and case. Sentences with blanks are left out: the lattice drops
blanks, the plain segmentation keeps them as characters. With --table NAME
the lattice is segmented by ZEL_GridSegUser with that word table instead
(a name no table has: by the model alone, without the dictionary's longest
words that ZEL_GridSeg takes first).

Usage: grid_seg_agreement.py LIBRARY MODEL DICT SENTENCES [--count N] [--seed S] [--show K] [--table NAME]
"""

import argparse
import os
import random
import re
import sys
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from seg_lib import SegLib  # noqa: E402

MIXED = re.compile(r'[A-Za-z0-9]')
TOKEN = re.compile(r'^(.+)/([a-z]+)$')


def plain_text(line):
    """The sentence of a line of "word/tag" tokens, or the line itself."""
    tokens = line.split()
    if tokens and all(TOKEN.match(t) for t in tokens):
        return ''.join(TOKEN.match(t).group(1) for t in tokens)
    return line.strip()


def tagged_spans(answer):
    """(first character, end, word, tag) of each "word/tag" token."""
    spans, at = [], 0
    for token in answer.split():
        word, _, tag = token.rpartition('/')
        if not word:
            word, tag = token, ''
        spans.append((at, at + len(word), word, tag))
        at += len(word)
    return spans


# The lattice's full-width forms that NFKC does not take back: '~' widens to
# the full-width macron, the euro sign to the two-byte place GBK gives it.
LATTICE_FORMS = str.maketrans({'\uffe3': '~', '\ue76c': '\u20ac'})


def folded(word):
    return unicodedata.normalize('NFKC', word.translate(LATTICE_FORMS)).casefold()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('library')
    parser.add_argument('model')
    parser.add_argument('dictionary')
    parser.add_argument('sentences')
    parser.add_argument('--count', type=int, default=1000)
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--show', type=int, default=0, help='print the first K sentences that differ')
    parser.add_argument('--table', help='segment the lattice with ZEL_GridSegUser and this word table')
    args = parser.parse_args()

    with open(args.sentences, encoding='utf-8') as f:
        texts = sorted({plain_text(line) for line in f})
    texts = [t for t in texts if MIXED.search(t) and not any(c.isspace() for c in t)]
    picked = random.Random(args.seed).sample(texts, min(args.count, len(texts)))

    lib = SegLib(args.library)
    lib.load(args.model, args.dictionary)
    tokens = words_alike = tagged_alike = shown = 0
    for text in picked:
        plain = tagged_spans(lib.pos(lib.seg(text)))
        answer = lib.grid_seg(text, args.table)
        grid = {(a, b): (folded(w), t) for a, b, w, t in tagged_spans(answer)}
        differs = False
        for a, b, word, tag in plain:
            tokens += 1
            found = grid.get((a, b))
            if found and found[0] == folded(word):
                words_alike += 1
                tagged_alike += found[1] == tag
            else:
                differs = True
        if differs and shown < args.show:
            shown += 1
            print('plain:', ' '.join(f'{w}/{t}' for _, _, w, t in plain))
            print('grid: ', answer)
    print(f'sentences: {len(picked)} of {len(texts)} with ASCII letters or digits and no blank')
    print(f'tokens of ZEL_Seg: {tokens}')
    print(f'words alike in ZEL_GridSeg: {words_alike} ({words_alike / max(tokens, 1):.4f})')
    print(f'words and tags alike: {tagged_alike} ({tagged_alike / max(tokens, 1):.4f})')


if __name__ == '__main__':
    main()
