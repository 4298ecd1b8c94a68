"""The answers docs/query-language.md promises, counted over the corpus (corpus.py) without the engine.

A hit is (line, start, end): the sentence line that holds it and its stream positions [start, end).
What the manual says, as read here:
- a text matches on characters, beginning and ending at word boundaries, within one line;
- a "." is two bytes of whole characters of the text's own sentence: the dots never run past a
  sentence separator (the separator ends its sentence and belongs to it) nor past the line's end (a
  corpus word "|" is a word like any other: the index tells it from the end mark by where sentences begin);
  before the text the dots begin at a word boundary, after it they end at one;
- <TAG> is any word tagged TAG; text<TAG> and <TAG>text join the text and the tagged word in a line;
- "~" adds the stream unit before or after the hit (the end mark "|" is one);
- text/TAG is the text whose last word is tagged TAG;
- a join pairs hits of one line: blank when R begins right after L, "*" when R begins at least one word
  after L in L's clause, "^" the same in another clause (a hit's clause is that of its first word), and
  the named relations by where the two hits (waves included) begin and end; the joined hit spans both;
- "&" keeps the hits of both sides in lines that have both, every hit of the other side once after each
  hit of the probing side; "|" the hits of both; "!" the left hits in lines without a right one; the
  doubled operators decide "!" by document; a base keeps the hits in the lines (documents) with (without)
  its hits;
- conditions test the text of the whole hit or of a group, a length being its bytes / 2: they are set
  before the searches, so they hold for the hits of each side of a set operator before the two meet
  (the base is searched before them);
- a frequency or count form is the text of its parts;
- limits keep the lines whose key lies in a range; {author=...} the hits of documents with that author,
  and filters test a document's information or the line's place name.
"""
import bisect

from corpus import char_bytes, encode


# The most hits a join or an "&" of the reference makes: a join of two frequent tags over the long
# sentences of a real corpus pairs tens of millions, which no test machine's memory holds.
MAX_HITS = 1000000


class TooLarge(Exception):
    """A query whose hits the reference does not count (more than MAX_HITS in one step)."""


class Hit:
    __slots__ = ("line", "start", "end", "first", "last", "parts")

    def __init__(self, line, start, end, first, last, parts=()):
        # first/last: the stream positions of the first and the last word of the core (without waves);
        # parts: the (start, end) of each group, in order
        self.line, self.start, self.end, self.first, self.last = line, start, end, first, last
        self.parts = parts


class Reference:
    def __init__(self, corpus):
        self.corpus = corpus
        self.by_tag = {}
        for line in corpus.lines:
            for w in line.words:
                self.by_tag.setdefault(w.tag, []).append(w)
        self._text_cache = {}
        # All line texts in one, so that a text is looked for by one search of the whole corpus.
        self.all_text = "\n".join(line.text for line in corpus.lines)
        self.line_at = []
        at = 0
        for line in corpus.lines:
            self.line_at.append(at)
            at += len(line.text) + 1

    # -- units --------------------------------------------------------------------------------------

    def text_spans(self, text, lead, trail):
        """(line, first word index, word index past the end) of every match of a text with its dots."""
        key = (text, lead, trail)
        if key in self._text_cache:
            return self._text_cache[key]
        spans, lines = [], self.corpus.lines
        at = self.all_text.find(text)
        while at >= 0:
            k = bisect.bisect_right(self.line_at, at) - 1
            line, local = lines[k], at - self.line_at[k]
            if local + len(text) <= len(line.text):
                spans.extend(self._spans_at(line, line.bounds(), local, len(text), lead, trail))
            at = self.all_text.find(text, at + 1)
        self._text_cache[key] = spans
        return spans

    def _spans_at(self, line, bounds, at, size, lead, trail):
        end = at + size
        if lead:
            first = self._dots_back(line, at, lead)
            if first is None or first not in bounds:
                return []
        elif at in bounds:
            first = at
        else:
            return []
        if trail:
            past = self._dots_forward(line, end, trail)
            if past is None or past not in bounds:
                return []
        elif end in bounds:
            past = end
        else:
            return []
        return [(line, bounds[first], bounds[past])]

    def _dots_back(self, line, at, dots):
        """Where dots that end at a character offset begin, within the sentence of the character there."""
        need, c = 2 * dots, at
        segment = line.char_segment[at] if at < len(line.text) else None
        while need > 0:
            c -= 1
            if c < 0 or line.char_segment[c] != segment:
                return None
            need -= char_bytes(line.text[c])
        return c if need == 0 else None

    def _dots_forward(self, line, at, dots):
        need, c = 2 * dots, at
        segment = line.char_segment[at - 1]
        while need > 0:
            if c >= len(line.text) or line.char_segment[c] != segment:
                return None
            need -= char_bytes(line.text[c])
            c += 1
        return c if need == 0 else None

    def unit_spans(self, unit):
        """(line, i, j): the unit's hits over the words i..j-1 of a line, before waves."""
        if unit.kind == "text":
            return self.text_spans(unit.text, unit.lead, unit.trail)
        if unit.kind == "tag":
            return [(self.corpus.lines[w.line], w.index, w.index + 1) for w in self.by_tag.get(unit.tag, [])]
        if unit.kind == "text_tag":
            return [(line, i, j + 1) for line, i, j in self.text_spans(unit.text, 0, 0)
                    if j < len(line.words) and line.words[j].tag == unit.tag]
        if unit.kind == "pair":
            return [(line, i, j) for line, i, j in self.text_spans(unit.text, unit.lead, unit.trail)
                    if line.words[j - 1].tag == unit.tag]
        return [(line, i - 1, j) for line, i, j in self.text_spans(unit.text, 0, 0)
                if i > 0 and line.words[i - 1].tag == unit.tag]

    def unit_hits(self, unit, keep=None):
        """The unit's hits; keep(unit, line, i, j), when given, says which of them count."""
        stream, left, right = len(self.corpus.stream), unit.wave_left, unit.wave_right
        hits = []
        for line, i, j in self.unit_spans(unit):
            if keep is None or keep(unit, line, i, j):
                first, last = line.words[i].position, line.words[j - 1].position
                if first - left >= 0 and last + 1 + right <= stream:
                    places = {"left": (first - 1, first), "core": (first, last + 1), "right": (last + 1, last + 2)}
                    hits.append(Hit(line, first - left, last + 1 + right, first, last,
                                    tuple(places[g] for g in unit.groups)))
        return hits

    # -- a query ------------------------------------------------------------------------------------

    def hits(self, query, keep=None, variant=0):
        """The query's hits; variant chooses among the readings the manual leaves open (Query.variants)."""
        hits = [h for h in self.sequence(query.units, query.relations, keep)
                if all(self.holds(c, h) for c in query.conditions)]
        open_ops = 0  # the operators read so far whose reading the variant chooses
        for op, (units, relations) in query.setops:
            right = [h for h in self._limited(query, self.sequence(units, relations, keep))
                     if all(self.holds(c, h) for c in query.conditions)]
            reading = 0
            if op in ("&", "&&", "|", "||"):
                reading, open_ops = (variant >> open_ops) & 1, open_ops + 1
            hits = self.set_operation(op, hits, right, reading)
        if query.base:
            op, (units, relations) = query.base
            by_doc = op.endswith("@@")
            held = {self._owner(h, by_doc) for h in self._limited(query, self.sequence(units, relations, keep))}
            hits = [h for h in hits if (self._owner(h, by_doc) in held) != op.startswith("!")]
        if query.authors:
            hits = [h for h in hits if h.line.doc.info.get("author") in query.authors]
        if query.filters:
            hits = [h for h in hits if _passes(query.filters, h.line)]
        if query.limits:
            hits = [h for h in hits if any(a <= h.line.key <= b for a, b in query.limits)]
        return hits

    @staticmethod
    def _limited(query, hits):
        """Limit ranges narrow the corpus every search of the query sees, the sides that only decide too."""
        return [h for h in hits if any(a <= h.line.key <= b for a, b in query.limits)] if query.limits else hits

    def sequence(self, units, relations, keep):
        stream = self.corpus.stream
        hits = self.unit_hits(units[0], keep)
        for rel, unit in zip(relations, units[1:]):
            right = {}
            for h in self.unit_hits(unit, keep):
                right.setdefault(id(h.line), []).append(h)
            joined = []
            for left in hits:
                for r in right.get(id(left.line), []):
                    if rel in ("*", "^"):
                        gap = left.end < r.start
                        same = stream[left.first].clause == stream[r.first].clause
                        ok = gap and (same if rel == "*" else not same)
                    else:
                        ok = _related(rel, left, r)
                    if ok:
                        joined.append(Hit(left.line, min(left.start, r.start), max(left.end, r.end),
                                          left.first, max(left.last, r.last), left.parts + r.parts))
                if len(joined) > MAX_HITS:
                    raise TooLarge()
            hits = joined
        return hits

    @staticmethod
    def _owner(hit, by_doc):
        return id(hit.line.doc) if by_doc else id(hit.line)

    def set_operation(self, op, left, right, variant):
        by_doc = op == "!!"
        if op.startswith("!"):
            held = {self._owner(h, by_doc) for h in right}
            return [h for h in left if self._owner(h, by_doc) not in held]
        if op.startswith("|"):
            if variant == 0:
                return left + right
            seen, out = set(), []
            for h in left + right:
                if (h.start, h.end) not in seen:
                    seen.add((h.start, h.end))
                    out.append(h)
            return out
        probe, other = (left, right) if variant == 0 else (right, left)
        in_line = {}
        for h in other:
            in_line.setdefault(id(h.line), []).append(h)
        out = []
        for h in probe:
            if id(h.line) in in_line:
                out.append(h)
                out.extend(in_line[id(h.line)])
                if len(out) > MAX_HITS:
                    raise TooLarge()
        return out

    def hit_text(self, hit):
        return "".join(self.corpus.unit_text(p) for p in range(hit.start, hit.end))

    def part_text(self, hit, part):
        """"$Q" the whole hit, "$1" to "$3" its groups."""
        if part == "$Q":
            return self.hit_text(hit)
        a, b = hit.parts[int(part[1]) - 1]
        return "".join(self.corpus.unit_text(p) for p in range(a, b))

    def form_text(self, hit, form):
        if not form:
            return self.hit_text(hit)
        out, at = [], 0
        while at < len(form):
            if form[at] == "$" and form[at + 1:at + 2] in ("1", "2", "3", "Q"):
                out.append(self.part_text(hit, form[at:at + 2]))
                at += 2
            else:
                out.append(form[at])
                at += 1
        return "".join(out)

    def holds(self, condition, hit):
        if condition.func == "same":
            return (self.part_text(hit, "$1") == self.part_text(hit, "$2")) != condition.op
        return _holds(condition, self.part_text(hit, condition.part))

    def context_line(self, hit, width):
        corpus, stream = self.corpus, self.corpus.stream
        if width >= 0:
            left = range(max(0, hit.start - width), hit.start)
            right = range(hit.end, min(len(stream), hit.end + width))
        else:
            # The whole sentence: on the left from the line's first word, stopping before a sentence
            # separator; on the right up to and including a sentence separator, at most 40 units.
            left = []
            for p in range(hit.line.first, hit.start):
                if corpus.unit_text(p) in corpus.sentence_seps:
                    break
                left.append(p)
            right = []
            for p in range(hit.end, min(len(stream), hit.end + 40)):
                right.append(p)
                if corpus.unit_text(p) in corpus.sentence_seps:
                    break
        text = lambda ps: "".join(corpus.unit_text(p) for p in ps)
        return text(left) + "<Q>" + self.hit_text(hit) + "</Q>" + text(right)


def _related(rel, left, right):
    """Whether two hits of one line stand as a named relation (or a blank) asks."""
    if rel == "link":
        return left.end == right.start
    if rel == "ShareTag":
        return right.start == left.end - 1
    if rel == "ShareQuery":
        return right.start == left.start + 1
    if rel == "SameLeft":
        return right.start == left.start and left.end >= right.end
    if rel == "SameRight":
        return right.end == left.end
    if rel == "SameSent":
        return True
    if rel == "InChunk":
        return left.start <= right.start and right.end <= left.end
    if rel == "SameBoundary":
        return left.start == right.start and left.end == right.end
    return False  # InPhrase


def _length(text):
    return len(encode(text)) // 2


def _holds(condition, text):
    if condition.func == "len":
        n, value = _length(text), condition.value
        return {">": n > value, "<": n < value, "=": n == value, "!=": n != value}[condition.op]
    test = {"mid": lambda w: w in text, "beg": text.startswith, "end": text.endswith, "equ": lambda w: w == text}
    found = any(test[condition.func](w) for w in condition.value)
    return found != condition.op


def _in_range(value, bound):
    if not value.isdigit():
        return False
    low, dash, high = bound.partition("-")
    n = int(value)
    if not dash:
        return n == int(low)
    return (not low or n >= int(low)) and (not high or n <= int(high))


def _filter_holds(name, values, line):
    if name == "POS":
        return line.place in values
    value = line.doc.info.get(name)
    if value is None:
        return False
    if name == "num_page":
        return any(_in_range(value, v) for v in values)
    return value in values


def _passes(filters, line):
    """Every plain filter holds, one of the "?" group holds (when there is one), no "!" filter holds."""
    group = [_filter_holds(n, v, line) for p, n, v in filters if p == "?"]
    return (all(_filter_holds(n, v, line) for p, n, v in filters if p == "") and (not group or any(group))
            and not any(_filter_holds(n, v, line) for p, n, v in filters if p == "!"))


def source_id(key):
    digits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
    v = ((key >> 32) ^ 0x5D) | (((key & 0xFFFFFFFF) ^ 0x3C81B7E2) << 8)
    out = ""
    while True:
        out += digits[v % 62]
        if v <= 61:
            return out
        v //= 62


def answer(ref, query, hits=None):
    """The reference answer in a form comparable with the engine's (compare.py)."""
    hits = ref.hits(query) if hits is None else hits
    kind = query.output[0]
    if kind == "count":
        _, form, top = query.output
        ranges = query.limits or [(None, None)]
        rows = []
        for a, b in ranges:
            inside = [h for h in hits if a is None or a <= h.line.key <= b]
            if query.plain() and not form:
                rows.append(len(inside))
            else:
                counts = {}
                for h in inside:
                    t = ref.form_text(h, form)
                    counts[t] = counts.get(t, 0) + 1
                rows.append(sum(sorted(counts.values(), reverse=True)[:100 if top is None else top]))
        return {"Type": "Count", "Freq": rows}
    if kind == "freq":
        counts, sources = {}, {}
        form = query.output[1]
        for h in hits:
            t = ref.form_text(h, form)
            counts[t] = counts.get(t, 0) + 1
            name = h.line.doc.source
            if name:
                per = sources.setdefault(t, {})
                per[name] = per.get(name, 0) + 1
        return {"Type": "Freq", "Freq": counts, "Source": {t: s for t, s in sources.items() if len(s) >= 2}}
    _, width, page, size, src = query.output
    by_line = {}
    for h in hits:
        by_line.setdefault(id(h.line), []).append(h)

    def render(h):
        line, name = ref.context_line(h, width), h.line.doc.source
        if not (src and name):
            return line
        # An "Item:" line's source names its place as well.
        return (name + ("_" + h.line.place if h.line.place is not None else ""), source_id(h.line.key), line)
    return {"Type": "Context", "Lines": list(by_line.values()), "Page": page, "Size": size, "Render": render,
            "Text": ref.hit_text}
