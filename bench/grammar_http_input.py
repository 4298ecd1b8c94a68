#!/usr/bin/python3
"""Input of the grammar server benchmark: a lexicon and plain sentences of the real corpus.

Usage: grammar_http_input.py CORPUS_DIR COUNT OUT_DIR
CORPUS_DIR is the "real" corpus of ../shared/peers/make_corpus.py (files.list and neutral files
of "word/POS" tokens, UTF-8). Both servers cut a sentence into the longest words of one lexicon
and chunk the words by the tags the lexicon gives them. Only words and sentences without ASCII
are taken, since the grammar library writes ASCII full width before it matches anything, and
only what GBK holds. Writes:
  OUT_DIR/lexicon.tab     the table source of the lexicon, GBK: ".lexicon", then "WORD POS=TAG"
                          a line, each word with the tag the corpus gives it most often
  OUT_DIR/lexicon.json    the same words and tags, UTF-8
  OUT_DIR/sentences.txt   the first COUNT such sentences of two words or more, plain, UTF-8
Prints the sentences and the words written.
"""
import collections
import json
import os
import sys

from lattice_input import sentences  # the corpus's sentences as (word, tag) pairs


def wanted(text):
    """Text both servers see alike: no ASCII, no blank, every character in GBK."""
    if not text or any(ord(c) < 0x80 or c.isspace() for c in text):
        return False
    try:
        text.encode('gbk')
    except UnicodeEncodeError:
        return False
    return True


def main():
    corpus, count, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    os.makedirs(out, exist_ok=True)
    tags = collections.defaultdict(collections.Counter)
    picked = []
    for pairs in sentences(corpus):
        for word, tag in pairs:
            if wanted(word) and tag:
                tags[word][tag] += 1
        text = ''.join(w for w, _ in pairs)
        if len(picked) < count and len(pairs) >= 2 and wanted(text):
            picked.append(text)
    # The most frequent tag, the first met among equals (Counter keeps the order of insertion).
    lexicon = {word: counts.most_common(1)[0][0] for word, counts in sorted(tags.items())}
    with open(os.path.join(out, 'lexicon.tab'), 'wb') as f:
        f.write('.lexicon\n'.encode('gbk'))
        for word, tag in lexicon.items():
            f.write(('%s POS=%s\n' % (word, tag)).encode('gbk'))
    with open(os.path.join(out, 'lexicon.json'), 'w', encoding='utf-8') as f:
        json.dump(lexicon, f, ensure_ascii=False)
    with open(os.path.join(out, 'sentences.txt'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(picked) + '\n')
    print(len(picked), len(lexicon))


if __name__ == '__main__':
    main()
