#!/usr/bin/python3
"""Input of the grammar peer benchmark: jieba-tagged sentences of the real corpus.

Usage: grammar_peer_input.py CORPUS_DIR COUNT OUT_DIR [FILES]
CORPUS_DIR is the "real" corpus of ../shared/peers/make_corpus.py (files.list
and neutral files of "word/POS" tokens, UTF-8); COUNT 0 takes every sentence.
A sentence with a character that GBK lacks is left out (the grammar library
works in GBK), so that both chunkers see the very same tokens. Writes:
  OUT_DIR/sentences.json  {"Units":[words],"POS":[tags]} a line, UTF-8
  OUT_DIR/ends.txt        each token's last column (one column a character)
  OUT_DIR/part-K.txt      the JSON lines in GBK, cut into FILES (default 8)
                          files of about equal size, for "zel -files"
  OUT_DIR/files.list      those files, one a line
Prints the sentences written and the sentences left out.
"""
import json
import os
import sys

from lattice_input import sentences  # the corpus's sentences as (word, tag) pairs


def main():
    corpus, count, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    parts = int(sys.argv[4]) if len(sys.argv) > 4 else 8
    os.makedirs(out, exist_ok=True)
    lines, ends, left_out = [], [], 0
    for tokens in sentences(corpus):
        try:
            ''.join(w for w, _ in tokens).encode('gbk')
        except UnicodeEncodeError:
            left_out += 1
            continue
        lines.append(json.dumps({'Units': [w for w, _ in tokens], 'POS': [p for _, p in tokens]},
                                ensure_ascii=False))
        column, last = 0, []
        for word, _ in tokens:
            column += len(word)
            last.append(str(column - 1))
        ends.append(' '.join(last))
        if len(lines) == count:
            break
    with open(os.path.join(out, 'sentences.json'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')
    with open(os.path.join(out, 'ends.txt'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(ends) + '\n')
    names = []
    for k in range(parts):
        name = os.path.join(out, 'part-%d.txt' % k)
        with open(name, 'wb') as f:
            f.write(('\n'.join(lines[k::parts]) + '\n').encode('gbk'))
        names.append(name)
    with open(os.path.join(out, 'files.list'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(names) + '\n')
    print(len(lines), left_out)


if __name__ == '__main__':
    main()
