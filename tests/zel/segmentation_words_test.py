#!/usr/bin/env python3
"""Which dictionary words tools/zel/segmentation_words.py keeps from the
lattice's longest-word segmentation, on sentences made by hand.

    segmentation_words_test.py REPOSITORY
"""
import os
import sys

sys.path.insert(0, os.path.join(sys.argv[1], 'tools/zel'))
from segmentation_words import longest_words, unsegmenting_words  # noqa: E402


def main():
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append('%s: got %r, want %r' % (what, got, want))

    # The rule's words: whole characters, never starting or stopping inside
    # a run of ASCII letters or digits.
    for text, words, want in [
        ('的内容', {'的内', '内容'}, [(0, 2)]),
        ('买T恤衫', {'T恤', 'T恤衫'}, [(1, 4)]),
        ('XT恤', {'T恤'}, []),
        ('IPCS', {'IPC'}, []),
        ('IPC的', {'IPC'}, [(0, 3)]),
    ]:
        expect('longest words of %s' % text, longest_words(text, words), want)

    jieba = {'不': 1000, '应': 1000, '不应': 1, '一个': 1000, '角': 10, '一个角': 5}
    cases = [
        # 的内 stands where the corpus has 的 内容 and is left out; 内容
        # then takes those places and stays.
        ('a piece the corpus cuts', [['的', '内容']] * 2, {'的内', '内容'}, {'的内'}),
        ('a word as often right as wrong', [['的内'], ['的', '内容']], {'的内', '内容'}, set()),
        # 表达式 inside 正则表达式: no word of 2 to 4 characters is right there.
        ('a word inside a longer one', [['正则', '表达式'], ['正则表达式']], {'正则', '表达式'}, set()),
        # Never placed: jieba's frequencies cut 不应 (不 应 is likelier) but
        # keep 一个角; a word of the corpus is not judged by them.
        ('words the corpus lacks', [['我']], {'不应', '一个角'}, {'不应'}),
        ('a word of the corpus', [['不应']], {'不应'}, set()),
    ]
    for what, sentences, words, want in cases:
        expect(what, unsegmenting_words(sentences, words, jieba), want)

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
