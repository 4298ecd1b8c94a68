"""The limits that the README's "What the system does not do" names, as rules over a hit: which hits the
engine may miss without a fault.

1. "A unit whose key a corpus character would turn into another kind's key syntax is not made": a unit
   key is read as a kind by its first and last bytes ("|" first, "|" last, "$" first, "@" last, "<" first,
   ">" last, in that order), so a key whose corpus character makes it read as another kind than it is
   does not exist. A text is found through "<" + its first character (through its last character + ">"
   when dots stand before it), <TAG> through
   the last character of the word before + "_" + TAG + "|", text<TAG> through the text's last character
   + "_" + TAG + "|", and <TAG>text through "|" + TAG + "_" + the text's first character.
2. "The last sentence of each group of corpus files a build thread reads ends without a next sentence,
   so its final text is not found by a query that begins with dots": a hit found through its last
   character + ">" that ends with the last word the build thread read.
"""


def kind_of(key):
    for test, kind in ((key[:1] == "|", 4), (key[-1:] == "|", 3), (key[:1] == "$", 5), (key[-1:] == "@", 6),
                       (key[:1] == "<", 9), (key[-1:] == ">", 8)):
        if test:
            return kind
    return 0


def _made(key, kind):
    return kind_of(key) == kind


class ReadmeLimits:
    def __init__(self, corpus, group_ends):
        self.corpus = corpus
        self.group_ends = group_ends  # stream positions of the last word each build thread read

    def _previous_word(self, line, i):
        if i > 0:
            return line.words[i - 1].text
        index = line.words[0].line
        return self.corpus.lines[index - 1].words[-1].text if index > 0 else " "

    def keeps(self, unit, line, i, j):
        """False when the engine may miss the hit of the unit over the words i..j-1 of the line."""
        if unit.kind in ("text", "pair"):
            if unit.kind == "pair" and not _made(self._previous_word(line, j - 1)[-1:] + "_" + unit.tag + "|", 3):
                return False  # a word/tag pair is its text joined with <TAG> on its last word
            if not unit.lead:
                return _made("<" + unit.text[0], 9)
            return _made(unit.text[-1] + ">", 8) and line.words[j - 1].position not in self.group_ends
        if unit.kind == "tag":
            return _made(self._previous_word(line, i)[-1:] + "_" + unit.tag + "|", 3)
        if unit.kind == "text_tag":
            return _made(unit.text[-1] + "_" + unit.tag + "|", 3)
        return True
