"""The corpus as docs/corpus-format.md and docs/query-language.md describe it, read from the same GBK
input an index is built from: documents of sentence lines, each line a list of words with tags, laid
out in one stream of words in which a line that does not end with a clause separator is followed by
the end mark "|" (the words that context lines, waves and sentence keys count)."""
import codecs
import json
import os
import re

END_MARK = "|"


def _single_bytes_in(error):
    """Code page 936 has two single-byte characters that Python's GBK codec lacks: 0x80 and 0xFF."""
    bad = error.object[error.start:error.end]
    if isinstance(error, UnicodeDecodeError):
        if bad[0] in (0x80, 0xFF):
            return ("\u20ac" if bad[0] == 0x80 else "\uf8f5"), error.start + 1
        return "\ufffd", error.start + 1
    out = b"".join(b"\x80" if ch == "\u20ac" else b"\xff" if ch == "\uf8f5" else b"?" for ch in bad)
    return out, error.end


codecs.register_error("cp936", _single_bytes_in)


def encode(text):
    return text.encode("gbk", "cp936")


def decode(data):
    return data.decode("gbk", "cp936")
FIRST_POSITION = 512  # a data file's first word position: its header takes the positions before


def char_bytes(ch):
    return len(encode(ch))


class Word:
    __slots__ = ("text", "tag", "line", "index", "clause", "segment", "position")

    def __init__(self, text, tag, line, index, clause, segment):
        self.text, self.tag, self.line, self.index = text, tag, line, index
        self.clause, self.segment = clause, segment
        self.position = None  # index in the stream


class Line:
    """One sentence line: its words, its document, its key and where its words lie in the stream."""
    __slots__ = ("words", "doc", "place", "key", "first", "text", "starts", "char_segment", "_bounds")

    def __init__(self, words, doc, place=None):
        self.words, self.doc, self.place = words, doc, place  # place: the position name of an "Item:" line
        self.key = self.first = None
        self.text = "".join(w.text for w in words)
        # Character offsets of the word boundaries, and the sentence (segment) of every character.
        self.starts = [0]
        self.char_segment = []
        for w in words:
            self.starts.append(self.starts[-1] + len(w.text))
            self.char_segment.extend([w.segment] * len(w.text))
        self._bounds = None

    def bounds(self):
        """The word index that begins at each word boundary (character offset)."""
        if self._bounds is None:
            self._bounds = {c: i for i, c in enumerate(self.starts)}
        return self._bounds


class Document:
    __slots__ = ("name", "info", "lines")

    def __init__(self, name, info):
        self.name, self.info, self.lines = name, info, []

    @property
    def source(self):
        """The name a frequency list's "Source" shows: none for a name that begins with "Doc"."""
        return "" if self.name.startswith("Doc") else self.name


def parse_token(token):
    if "/" not in token:
        return token, ""
    word, tag = token.rsplit("/", 1)
    tag = re.split(r"[ ,;\t/|]", tag, maxsplit=1)[0]
    if tag and tag.isdigit():
        tag = "PR"
    return word, tag


class Corpus:
    def __init__(self, config_path, list_path):
        config = json.loads(decode(open(config_path, "rb").read()))
        self.clause_seps = set(config.get("Clause Seperator", []))
        self.sentence_seps = set(config.get("Sentence Seperator", []))
        self.documents = []
        self.doc_lines_met = 0
        self.lines = []
        self.stream = []  # Word objects, and None for an end mark
        base = os.path.dirname(os.path.abspath(list_path))
        for raw in decode(open(list_path, "rb").read()).splitlines():
            if not raw or raw[0] in " \t#-\\":
                continue
            path = raw if os.path.isabs(raw) else os.path.join(os.getcwd(), raw)
            if not os.path.exists(path):
                path = os.path.join(base, raw)
            self._read_file(path)

    def _read_file(self, path):
        doc, place = None, "text"  # every corpus file starts with the place name "text"
        for raw in decode(open(path, "rb").read()).split("\n"):
            raw = raw.rstrip("\r")
            if raw.startswith("Doc "):
                doc = Document(raw[4:], {})
                self.documents.append(doc)
                self.doc_lines_met += 1
                continue
            if raw.startswith("#Global"):
                if doc is None:
                    doc = self._default_document()
                doc.info = dict(item.split("=", 1) for item in re.split(r"[ ;]", raw[7:]) if "=" in item)
                continue
            if raw[:4].lower() == "pos=":
                place = raw[4:]
                continue
            if raw.startswith("#Group"):
                continue  # the generated corpora hold no group separators
            item = raw.startswith("Item:")
            if item:
                raw = raw[5:]
            if doc is None:
                doc = self._default_document()
            self._add_line(doc, raw, place if item else None)

    def _default_document(self):
        doc = Document("Doc_%d" % self.doc_lines_met, {})
        self.documents.append(doc)
        return doc

    def _add_line(self, doc, raw, place):
        words = []
        clause = segment = 0
        for token in re.split("[ \t]", raw):
            word, tag = parse_token(token)
            if not word:
                continue
            words.append(Word(word, tag, len(self.lines), len(words), clause, segment))
            if word in self.clause_seps:
                clause += 1
            if word in self.sentence_seps:
                segment += 1
        if not words:
            return
        line = Line(words, doc, place)
        line.first = len(self.stream)
        line.key = FIRST_POSITION + line.first
        for w in words:
            w.position = len(self.stream)
            self.stream.append(w)
        if words[-1].text not in self.clause_seps:
            self.stream.append(None)
        self.lines.append(line)
        doc.lines.append(line)

    def unit_text(self, position):
        """The text of the stream unit at a position ("|" for an end mark)."""
        unit = self.stream[position]
        return END_MARK if unit is None else unit.text
