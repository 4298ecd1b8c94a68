"""Queries as data (what the reference reads) and as text (what the engine reads), and a generator of
random queries of every form docs/query-language.md shows: texts, tags, "." at either end, "~" at
either end, <TAG>text and text<TAG>, joins (blank, "*", "^"), limit ranges, document filters, and the
outputs ctx (widths -1, 0 and more, pages, src), freq (forms, rows) and count (forms, top)."""
import random

SYNTAX = set(" \t\u3000&|!@*^#()~<>$={}[]\"/")


class Unit:
    """kind: "text" (text with dots and waves), "tag" (<TAG>), "text_tag" (text<TAG>), "tag_text" (<TAG>text)."""

    def __init__(self, kind, text="", tag="", lead=0, trail=0, wave_left=0, wave_right=0):
        self.kind, self.text, self.tag = kind, text, tag
        self.lead, self.trail, self.wave_left, self.wave_right = lead, trail, wave_left, wave_right

    def render(self):
        text = self.text
        if any(ch in SYNTAX for ch in text) or text[:1] == "." or text[-1:] == ".":
            text = '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'
        if self.kind == "text":
            core = "." * self.lead + text + "." * self.trail if not text.startswith('"') else \
                '"' + "." * self.lead + text[1:-1] + "." * self.trail + '"'
        elif self.kind == "tag":
            core = "<%s>" % self.tag
        elif self.kind == "text_tag":
            core = "%s<%s>" % (text, self.tag)
        else:
            core = "<%s>%s" % (self.tag, text)
        return "~" * self.wave_left + core + "~" * self.wave_right


class Query:
    def __init__(self, units, relations, output, limits=(), authors=()):
        self.units, self.relations, self.output = units, list(relations), output
        self.limits, self.authors = list(limits), list(authors)

    def render(self):
        parts = [self.units[0].render()]
        for rel, unit in zip(self.relations, self.units[1:]):
            parts.append({"link": " ", "*": " * ", "^": " ^ "}[rel] + unit.render())
        text = "".join(parts)
        if self.authors:
            text += " {author=%s}" % (self.authors[0] if len(self.authors) == 1 else "[%s]" % " ".join(self.authors))
        if self.limits:
            text += " [%s]" % ";".join("(%d,%d)" % r for r in self.limits)
        kind = self.output[0]
        if kind == "ctx":
            _, width, page, size, src = self.output
            text += " => ctx %d %d %d%s" % (width, page, size, " src" if src else "")
        elif kind == "freq":
            _, form, rows = self.output
            text += " => freq" + (" " + form if form else "") + (" %d" % rows if rows else "")
        else:
            _, form, top = self.output
            text += " => count" + (" " + form if form else "") + (" %d" % top if top is not None else "")
        return text

    def plain(self):
        """A single text unit without conditions: a count is then the number of its hits."""
        return len(self.units) == 1 and self.units[0].kind == "text" and not self.authors


def _usable(text):
    return text and "." not in text and "\\" not in text and '"' not in text


class Generator:
    def __init__(self, corpus, seed):
        self.corpus, self.rng = corpus, random.Random(seed)
        self.tags = sorted({w.tag for line in corpus.lines for w in line.words if w.tag and
                            all(ch not in SYNTAX and ch != "." for ch in w.tag)})
        self.authors = sorted({d.info.get("author") for d in corpus.documents if d.info.get("author")})
        self.keys = [line.key for line in corpus.lines]

    def text(self):
        """A text from the corpus: one to three words of a line, at times cut inside a word."""
        rng = self.rng
        for _ in range(50):
            line = rng.choice(self.corpus.lines)
            i = rng.randrange(len(line.words))
            j = min(len(line.words), i + rng.choice([1, 1, 1, 2, 2, 3]))
            text = "".join(w.text for w in line.words[i:j])
            if rng.random() < 0.15 and len(text) > 1:
                text = text[1:] if rng.random() < 0.5 else text[:-1]
            if _usable(text) and len(text.encode("utf-8")) < 200:
                return text
        return "文件"

    def unit(self, allow_dots=True):
        rng = self.rng
        roll = rng.random()
        if roll < 0.55 or not self.tags:
            unit = Unit("text", self.text())
            if allow_dots and rng.random() < 0.4:
                dots = rng.choice([1, 1, 2, 2, 3])
                if rng.random() < 0.5:
                    unit.lead = dots
                else:
                    unit.trail = dots
        elif roll < 0.7:
            unit = Unit("tag", tag=rng.choice(self.tags))
        elif roll < 0.85:
            unit = Unit("text_tag", self.text(), rng.choice(self.tags))
        else:
            unit = Unit("tag_text", self.text(), rng.choice(self.tags))
        if rng.random() < 0.15:
            unit.wave_left = 1
        if rng.random() < 0.15:
            unit.wave_right = 1
        return unit

    def output(self):
        rng = self.rng
        roll = rng.random()
        if roll < 0.4:
            return ("ctx", rng.choice([-1, 0, 1, 2, 5, 10]), rng.choice([0, 0, 0, 1, 2]), rng.choice([3, 10, 200000]),
                    rng.random() < 0.3)
        if roll < 0.7:
            return ("freq", rng.choice(["", "", "$Q"]), rng.choice([None, None, 3, 20]))
        return ("count", rng.choice(["", "", "$Q"]), rng.choice([None, None, 1, 3]))

    def query(self):
        rng = self.rng
        count = rng.choice([1, 1, 1, 1, 2, 2, 3])
        units = [self.unit() for _ in range(count)]
        relations = [rng.choice(["link", "*", "^"]) for _ in range(count - 1)]
        limits, authors = [], []
        if rng.random() < 0.15 and self.keys:
            for _ in range(rng.choice([1, 2])):
                a, b = sorted(rng.sample(self.keys, 2) if len(self.keys) > 1 else self.keys * 2)
                limits.append((a, b))
            limits = _joined(limits)
        if rng.random() < 0.1 and self.authors:
            authors = rng.sample(self.authors, rng.choice([1, 2]) if len(self.authors) > 1 else 1)
        return Query(units, relations, self.output(), limits, authors)


def _joined(ranges):
    """Ranges sorted and overlapping ones joined, as the translator writes them."""
    out = []
    for a, b in sorted(ranges):
        if out and a <= out[-1][1]:
            out[-1] = (out[-1][0], max(out[-1][1], b))
        else:
            out.append((a, b))
    return out
