"""Queries as data (what the reference reads) and as text (what the engine reads), and a generator of
random queries of every form docs/query-language.md shows: texts, tags, "." at either end, "~" at
either end, <TAG>text, text<TAG> and text/TAG, joins (blank, "*", "^" and the named relations), set
operators, a base, conditions on the whole hit, limit ranges, document filters, and the outputs ctx
(widths -1, 0 and more, pages, past the last one too, src), freq (forms, rows, nosort) and count
(forms, top). Texts are drawn where users meet edges as well: the corpus's first and last sentence,
one-word sentences, very frequent words, long runs over separators, two lines' meeting point and
texts the corpus lacks."""
import random

SYNTAX = set(" \t\u3000&|!@*^#()~<>$={}[]\"/")


class Unit:
    """kind: "text" (text with dots and waves), "tag" (<TAG>), "text_tag" (text<TAG>), "tag_text" (<TAG>text),
    "pair" (text/TAG: the text, dots allowed, whose last word is tagged TAG)."""

    def __init__(self, kind, text="", tag="", lead=0, trail=0, wave_left=0, wave_right=0):
        self.kind, self.text, self.tag = kind, text, tag
        self.lead, self.trail, self.wave_left, self.wave_right = lead, trail, wave_left, wave_right
        self.groups = []  # groups in order: "left" (its wave), "core" (the unit itself), "right" (its wave)

    def render(self):
        text = self.text
        if any(ch in SYNTAX for ch in text) or text[:1] == "." or text[-1:] == ".":
            text = '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'
        if self.kind in ("text", "pair"):
            core = "." * self.lead + text + "." * self.trail if not text.startswith('"') else \
                '"' + "." * self.lead + text[1:-1] + "." * self.trail + '"'
            if self.kind == "pair":
                core += "/" + self.tag
        elif self.kind == "tag":
            core = "<%s>" % self.tag
        elif self.kind == "text_tag":
            core = "%s<%s>" % (text, self.tag)
        else:
            core = "<%s>%s" % (self.tag, text)
        if "core" in self.groups:
            core = "(" + core + ")"
        left = "(~)" if "left" in self.groups else "~" * self.wave_left
        right = "(~)" if "right" in self.groups else "~" * self.wave_right
        return left + core + right


# The relations written between two units, and those after which a word/tag pair may stand.
RELATIONS = {"link": " ", "*": " * ", "^": " ^ ", "ShareTag": " #ShareTag# ", "ShareQuery": " #ShareQuery# ",
             "SameLeft": " #SameLeft# ", "SameRight": " #SameRight# ", "SameSent": " #SameSent# ",
             "InChunk": " #InChunk# ", "SameBoundary": " #SameBoundary# ", "InPhrase": " #InPhrase# "}
BEFORE_PAIR = {"link", "*", "^", "ShareTag", "SameRight", "SameBoundary"}


class Condition:
    """An item of the condition language on a part ("$Q" the whole hit, "$1" to "$3" its groups): ("len", op,
    N), (func, negated, words), or ("same", negated, None) for $1=$2."""

    def __init__(self, func, op, value, part="$Q"):
        self.func, self.op, self.value, self.part = func, op, value, part

    def render(self):
        if self.func == "len":
            return "len(%s)%s%d" % (self.part, self.op, self.value)
        if self.func == "same":
            return "$1!=$2" if self.op else "$1=$2"
        return "%s(%s)%s=[%s]" % (self.func, self.part, "!" if self.op else "", " ".join(self.value))


class Query:
    def __init__(self, units, relations, output, limits=(), authors=(), setops=(), base=None, conditions=(),
                 filters=()):
        self.units, self.relations, self.output = units, list(relations), output
        self.limits, self.authors = list(limits), list(authors)
        # (operator, (units, relations)) applied from left to right after the sequence
        self.setops = list(setops)
        self.base = base  # (operator, (units, relations))
        self.conditions = list(conditions)
        self.filters = list(filters)  # (prefix "", "?" or "!", name, values)

    def render(self):
        parts = [_sequence(self.units, self.relations)]
        for op, (units, relations) in self.setops:
            parts.append(" %s %s" % (op, _sequence(units, relations)))
        if self.base:
            parts.append(" %s %s" % (self.base[0], _sequence(*self.base[1])))
        text = "".join(parts)
        if self.authors:
            text += " {author=%s}" % (self.authors[0] if len(self.authors) == 1 else "[%s]" % " ".join(self.authors))
        if self.filters:
            text += " {%s}" % " ".join(prefix + name + "=" + (values[0] if len(values) == 1 else
                                                              "[%s]" % " ".join(values))
                                       for prefix, name, values in self.filters)
        if self.conditions:
            text += " {%s}" % " ".join(c.render() for c in self.conditions)
        if self.limits:
            text += " [%s]" % ";".join("(%d,%d)" % r for r in self.limits)
        if text.startswith("~") and ":" in text:
            text = " " + text  # else its start would be read as a time limit "~N,M:"
        kind = self.output[0]
        if kind == "ctx":
            _, width, page, size, src = self.output
            text += " => ctx %d %d %d%s" % (width, page, size, " src" if src else "")
        elif kind == "freq":
            _, form, rows = self.output[:3]
            text += " => freq" + (" " + form if form else "") + (" %d" % rows if rows else "")
            text += " nosort" if self.nosort() else ""
        else:
            _, form, top = self.output
            text += " => count" + (" " + form if form else "") + (" %d" % top if top is not None else "")
        return text

    def nosort(self):
        return self.output[0] == "freq" and len(self.output) > 3 and self.output[3]

    def plain(self):
        """A single text unit without conditions: a count is then the number of its hits."""
        return (len(self.units) == 1 and self.units[0].kind == "text" and not self.authors and not self.setops
                and not self.conditions and not self.filters)

    def variants(self):
        """How many readings the manual leaves open: which side of each "&" probes, whether each "|" keeps
        a hit that both sides found once or twice (a bit of the reading for each)."""
        return 1 << sum(op in ("&", "&&", "|", "||") for op, _ in self.setops)


def _sequence(units, relations):
    parts = [units[0].render()]
    for rel, unit in zip(relations, units[1:]):
        parts.append(RELATIONS[rel] + unit.render())
    return "".join(parts)


def _usable(text):
    return text and "." not in text and "\\" not in text and '"' not in text


def _weighted(rng, table):
    """One of the choices of a table of (weight, choice)."""
    roll = rng.random() * sum(w for w, _ in table)
    for weight, choice in table:
        roll -= weight
        if roll < 0:
            return choice
    return table[-1][1]


def _gb2312_han(ch):
    try:
        lead, trail = ch.encode("gb2312")
    except (UnicodeEncodeError, ValueError):
        return False
    return 0xB0 <= lead <= 0xF7 and 0xA1 <= trail <= 0xFE


def _listed_word(text):
    """Whether a condition's word list can hold the text as one word of its own (not a category name): the
    word tables find a word by its beginning, end or middle only when it is of GB2312 Han characters."""
    return text and all(_gb2312_han(ch) for ch in text)


class Generator:
    def __init__(self, corpus, seed):
        self.corpus, self.rng = corpus, random.Random(seed)
        self.tags = sorted({w.tag for line in corpus.lines for w in line.words if w.tag and
                            all(ch not in SYNTAX and ch != "." for ch in w.tag)})
        self.authors = sorted({d.info.get("author") for d in corpus.documents if d.info.get("author")})
        self.pages = sorted({int(d.info["num_page"]) for d in corpus.documents
                             if d.info.get("num_page", "").isdigit()})
        self.places = sorted({line.place for line in corpus.lines if line.place})
        self.keys = [line.key for line in corpus.lines]
        counts = {}
        for line in corpus.lines:
            for w in line.words:
                counts[w.text] = counts.get(w.text, 0) + 1
        self.frequent = [t for t, _ in sorted(counts.items(), key=lambda kv: -kv[1]) if _usable(t)][:20]
        self.edges = [corpus.lines[0], corpus.lines[-1]] + [d.lines[k] for d in corpus.documents if d.lines
                                                             for k in (0, -1)]
        self.one_word = [line for line in corpus.lines if len(line.words) == 1] or corpus.lines

    def _from_line(self, line, longest):
        rng = self.rng
        i = rng.randrange(len(line.words))
        j = min(len(line.words), i + rng.randint(1, longest))
        return "".join(w.text for w in line.words[i:j])

    def _across_lines(self):
        """The end of one line and the start of the next: no text runs from one line into another."""
        lines, rng = self.corpus.lines, self.rng
        if len(lines) < 2:
            return lines[0].words[0].text
        k = rng.randrange(len(lines) - 1)
        return lines[k].words[-1].text + lines[k + 1].words[0].text

    def text(self):
        """A text from the corpus: words of a line, at times cut inside a word, drawn from where users
        meet the edges too."""
        rng = self.rng
        for _ in range(50):
            source = _weighted(rng, [(70, "any"), (6, "edge"), (6, "frequent"), (4, "one_word"), (6, "long"),
                                     (4, "across"), (4, "absent")])
            if source == "frequent" and self.frequent:
                return rng.choice(self.frequent)
            if source == "across":
                text = self._across_lines()
            elif source == "absent":
                text = self._from_line(rng.choice(self.corpus.lines), 2) + "龘"
            elif source == "edge":
                text = self._from_line(rng.choice(self.edges), 3)
            elif source == "one_word":
                text = rng.choice(self.one_word).words[0].text
            else:
                text = self._from_line(rng.choice(self.corpus.lines), 6 if source == "long" else 3)
                if rng.random() < 0.15 and len(text) > 1:
                    text = text[1:] if rng.random() < 0.5 else text[:-1]
            if _usable(text) and len(text.encode("utf-8")) < 200:
                return text
        return "文件"

    def _dots(self, unit):
        dots = self.rng.choice([1, 1, 2, 2, 3])
        if self.rng.random() < 0.5:
            unit.lead = dots
        else:
            unit.trail = dots

    def unit(self, allow_dots=True, allow_pair=True):
        rng = self.rng
        roll = rng.random()
        if roll < 0.5 or not self.tags:
            unit = Unit("text", self.text())
            if allow_dots and rng.random() < 0.4:
                self._dots(unit)
        elif roll < 0.64:
            unit = Unit("tag", tag=rng.choice(self.tags))
        elif roll < 0.76:
            unit = Unit("text_tag", self.text(), rng.choice(self.tags))
        elif roll < 0.88 or not allow_pair:
            unit = Unit("tag_text", self.text(), rng.choice(self.tags))
        else:
            unit = self.pair()
            if allow_dots and rng.random() < 0.2:
                self._dots(unit)
        if rng.random() < 0.15:
            unit.wave_left = 1
        if rng.random() < 0.15:
            unit.wave_right = 1
        return unit

    def pair(self):
        """text/TAG, mostly with the tag the text's last word carries somewhere in the corpus."""
        rng = self.rng
        for _ in range(20):
            line = rng.choice(self.corpus.lines)
            i = rng.randrange(len(line.words))
            j = min(len(line.words), i + rng.choice([1, 1, 2, 3]))
            text, tag = "".join(w.text for w in line.words[i:j]), line.words[j - 1].tag
            if _usable(text) and tag in self.tags and len(text.encode("utf-8")) < 200:
                return Unit("pair", text, tag if rng.random() < 0.8 else rng.choice(self.tags))
        return Unit("pair", self.text(), rng.choice(self.tags))

    def output(self):
        rng = self.rng
        roll = rng.random()
        if roll < 0.4:
            return ("ctx", rng.choice([-1, 0, 1, 2, 5, 10, 600]), rng.choice([0, 0, 0, 1, 2, 7, 1000]),
                    rng.choice([1, 3, 10, 50, 200000]), rng.random() < 0.3)
        if roll < 0.7:
            return ("freq", rng.choice(["", "", "$Q"]), rng.choice([None, None, 1, 3, 20]), rng.random() < 0.1)
        return ("count", rng.choice(["", "", "$Q"]), rng.choice([None, None, 0, 1, 3]))

    def relation(self, unit):
        rng = self.rng
        table = [(30, "link"), (20, "*"), (20, "^"), (3, "ShareTag"), (3, "ShareQuery"), (3, "SameLeft"),
                 (3, "SameRight"), (3, "SameSent"), (3, "InChunk"), (3, "SameBoundary"), (1, "InPhrase")]
        if unit.kind == "pair":
            table = [(w, r) for w, r in table if r in BEFORE_PAIR]
        return _weighted(rng, table)

    def condition(self, groups=0):
        rng = self.rng
        # The condition language names the groups $1 and $2 only.
        part = "$Q" if not groups or rng.random() < 0.4 else "$%d" % rng.randint(1, min(groups, 2))
        if groups >= 2 and rng.random() < 0.2:
            return Condition("same", rng.random() < 0.5, None)
        if rng.random() < 0.5:
            return Condition("len", rng.choice([">", "<", "=", "!="]), rng.choice([0, 1, 2, 3, 5]), part)
        words = []
        for _ in range(rng.choice([1, 1, 2, 3])):
            text = rng.choice(self.frequent) if self.frequent and rng.random() < 0.5 else self.text()
            if rng.random() < 0.3 and len(text) > 1:
                text = text[:1]
            if _listed_word(text) and text not in words:
                words.append(text)
        if not words:
            return Condition("len", ">", 1)
        return Condition(rng.choice(["mid", "beg", "end", "equ"]), rng.random() < 0.3, words, part)

    def filters(self, authors):
        rng, out = self.rng, []
        if self.pages and rng.random() < 0.5:
            a, b = sorted(rng.sample(self.pages, 2) if len(self.pages) > 1 else self.pages * 2)
            value = rng.choice(["%d-%d" % (a, b), "%d-" % a, "-%d" % b, "%d" % a])
            out.append((rng.choice(["", "", "!"]), "num_page", [value]))
        if self.places and rng.random() < 0.4:
            out.append((rng.choice(["", "!"]), "POS", [rng.choice(self.places + ["text"])]))
        if self.authors and not authors and rng.random() < 0.5:
            for name in rng.sample(self.authors, min(len(self.authors), 2)):
                out.append((rng.choice(["?", "!"]), "author", [name]))
        return out

    def query(self):
        rng = self.rng
        count = rng.choice([1, 1, 1, 1, 2, 2, 3])
        units = [self.unit()]
        relations = []
        for _ in range(count - 1):
            unit = self.unit()
            relations.append(self.relation(unit))
            units.append(unit)
        setops = []
        if rng.random() < 0.15:
            for _ in range(rng.choice([1, 1, 1, 2])):
                op = _weighted(rng, [(3, "&"), (3, "|"), (3, "!"), (1, "&&"), (1, "||"), (2, "!!")])
                # Only "&" and "|" after a single unit (not a word/tag pair, which is two searches) take
                # a sequence on their right: the translator swaps the sides.
                single = count == 1 and units[0].kind != "pair"
                longer = op in ("&", "|") and not setops and single and rng.random() < 0.3
                setops.append((op, self.sequence(2 if longer else 1)))
        base = None
        if rng.random() < 0.08:
            base = (rng.choice(["@", "@@", "!@", "!@@"]), self.sequence(rng.choice([1, 1, 2])))
        limits, authors = [], []
        if rng.random() < 0.15 and self.keys:
            for _ in range(rng.choice([1, 2])):
                a, b = sorted(rng.sample(self.keys, 2) if len(self.keys) > 1 else self.keys * 2)
                limits.append((a, b))
            limits = _joined(limits)
        if rng.random() < 0.1 and self.authors:
            authors = rng.sample(self.authors, rng.choice([1, 2]) if len(self.authors) > 1 else 1)
        filters = self.filters(authors) if rng.random() < 0.1 else []
        groups = self.groups(units) if not setops and not base and rng.random() < 0.2 else 0
        conditions = ([self.condition(groups) for _ in range(rng.choice([1, 1, 2]))]
                      if rng.random() < (0.3 if groups else 0.1) else [])
        output = self.output()
        if groups and output[0] != "ctx" and rng.random() < 0.7:
            output = self.group_form(output, groups)
        return Query(units, relations, output, limits, authors, setops, base, conditions, filters)

    def sequence(self, count):
        """(units, relations) of a side of a set operator or of a base."""
        units, relations = [self.unit(allow_pair=False)], []
        for _ in range(count - 1):
            unit = self.unit(allow_pair=False)
            relations.append(self.relation(unit))
            units.append(unit)
        return units, relations

    def groups(self, units):
        """Marks up to three groups on the units' waves and cores (a new wave where needed); their number."""
        rng, count = self.rng, 0
        for unit in units:
            for place in ("left", "core", "right"):
                if count == 3 or rng.random() > 0.3 or (place == "core" and unit.kind == "pair"):
                    continue
                if place == "left":
                    unit.wave_left = 1
                elif place == "right":
                    unit.wave_right = 1
                unit.groups.append(place)
                count += 1
        return count

    def group_form(self, output, groups):
        """A frequency or count form over the groups."""
        rng = self.rng
        parts = ["$%d" % n for n in range(1, groups + 1)]
        if output[0] == "count":
            return ("count", rng.choice(parts[:2]), output[2])  # a count form names $1 or $2
        form = rng.choice([parts[0], "".join(parts), "的".join(parts), parts[-1] + "和$Q"])
        return ("freq", form) + output[2:]


def _joined(ranges):
    """Ranges sorted and overlapping ones joined, as the translator writes them."""
    out = []
    for a, b in sorted(ranges):
        if out and a <= out[-1][1]:
            out[-1] = (out[-1][0], max(out[-1][1], b))
        else:
            out.append((a, b))
    return out
