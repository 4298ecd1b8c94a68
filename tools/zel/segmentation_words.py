"""Which dictionary words the lattice's segmentation may take.

The lattice segments a sentence by taking, from the left, the longest
dictionary word of 2 to 4 characters at each place (one that neither starts
nor stops inside a run of ASCII letters or digits) and lets the model cut the
rest. A dictionary holds words that are no words of the segmentation the
model learnt: jieba's dictionary lists pairs that jieba itself cuts (不应),
and its guesses in the corpus leave pieces such as 的内 (of 的内容). Such a
word is left out when

- the longest-word rule, run over the training corpus, puts it in more
  places where the corpus does not have it as a word than where it does; or
- the corpus neither holds it nor gives it a place and jieba's own
  frequencies cut it: jieba's most probable segmentation of the word
  standing alone is not the word itself.

Words of one character or of more than four are never taken and stay.
"""

import math

MIN_CHARS, MAX_CHARS = 2, 4


def ascii_alnum(c):
    return c.isascii() and c.isalnum()


def longest_words(text, words):
    """(start, end) of the words the longest-word rule takes in text."""
    spans, at = [], 0
    while at < len(text):
        found = 0
        if not (at > 0 and ascii_alnum(text[at - 1]) and ascii_alnum(text[at])):
            for n in range(min(MAX_CHARS, len(text) - at), MIN_CHARS - 1, -1):
                end = at + n
                if end < len(text) and ascii_alnum(text[end - 1]) and ascii_alnum(text[end]):
                    continue
                if text[at:end] in words:
                    found = n
                    break
        if found:
            spans.append((at, at + found))
            at += found
        else:
            at += 1
    return spans


def misplaced_words(sentences, words):
    """Words the longest-word rule puts more often where the sentences (word
    lists) do not have them than where they do, the rule run again without
    them until none is left; and every word the rule put somewhere."""
    candidates = {w for w in words if MIN_CHARS <= len(w) <= MAX_CHARS}
    dropped, placed = set(), set()
    while True:
        right, wrong = {}, {}
        for sentence in sentences:
            text = ''.join(sentence)
            owner = []  # the sentence's word at each character
            for k, word in enumerate(sentence):
                owner += [k] * len(word)
            for start, end in longest_words(text, candidates):
                word = text[start:end]
                first, last = owner[start], owner[end - 1]
                if first != last:
                    wrong[word] = wrong.get(word, 0) + 1
                elif len(sentence[first]) == end - start:
                    right[word] = right.get(word, 0) + 1
                # Inside a longer word no word of this rule is right.
                placed.add(word)
        now = {w for w, n in wrong.items() if n > right.get(w, 0)}
        if not now:
            return dropped, placed
        dropped |= now
        candidates -= now


def cut_by_frequencies(word, freq, log_total):
    """Whether jieba's most probable segmentation of the word alone (log
    frequencies over its dictionary, 1 for a missing character) cuts it."""
    best = [0.0] * (len(word) + 1)
    whole = [True] * (len(word) + 1)
    for start in range(len(word) - 1, -1, -1):
        best[start] = -math.inf
        for end in range(start + 1, len(word) + 1):
            piece = word[start:end]
            n = freq.get(piece, 0) or (1 if end == start + 1 else 0)
            if not n:
                continue
            score = math.log(n) - log_total + best[end]
            if score > best[start]:
                best[start], whole[start] = score, end == len(word)
    return not whole[0]


def unsegmenting_words(sentences, words, jieba_freq):
    """The words of the dictionary the lattice's segmentation is not to take."""
    dropped, placed = misplaced_words(sentences, words)
    seen = placed | {word for sentence in sentences for word in sentence}
    log_total = math.log(sum(jieba_freq.values()))
    for word in words:
        if (MIN_CHARS <= len(word) <= MAX_CHARS and word not in seen
                and cut_by_frequencies(word, jieba_freq, log_total)):
            dropped.add(word)
    return dropped
