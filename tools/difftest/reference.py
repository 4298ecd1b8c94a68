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
- a join pairs hits of one line: blank when R begins right after L, "*" when R begins at least one word
  after L in L's clause, "^" the same in another clause (a hit's clause is that of its first word); the
  joined hit spans both;
- limits keep the lines whose key lies in a range; {author=...} the hits of documents with that author.
"""
import bisect

from corpus import char_bytes


class Hit:
    __slots__ = ("line", "start", "end", "first", "last")

    def __init__(self, line, start, end, first, last):
        # first/last: the stream positions of the first and the last word of the core (without waves)
        self.line, self.start, self.end, self.first, self.last = line, start, end, first, last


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
                    hits.append(Hit(line, first - left, last + 1 + right, first, last))
        return hits

    # -- a query ------------------------------------------------------------------------------------

    def hits(self, query, keep=None):
        stream = self.corpus.stream
        hits = self.unit_hits(query.units[0], keep)
        for rel, unit in zip(query.relations, query.units[1:]):
            right = {}
            for h in self.unit_hits(unit, keep):
                right.setdefault(id(h.line), []).append(h)
            joined = []
            for left in hits:
                for r in right.get(id(left.line), []):
                    if rel == "link":
                        ok = left.end == r.start
                    else:
                        gap = left.end < r.start
                        same = stream[left.first].clause == stream[r.first].clause
                        ok = gap and (same if rel == "*" else not same)
                    if ok:
                        joined.append(Hit(left.line, min(left.start, r.start), max(left.end, r.end),
                                          left.first, max(left.last, r.last)))
            hits = joined
        if query.authors:
            hits = [h for h in hits if h.line.doc.info.get("author") in query.authors]
        if query.limits:
            hits = [h for h in hits if any(a <= h.line.key <= b for a, b in query.limits)]
        return hits

    def hit_text(self, hit):
        return "".join(self.corpus.unit_text(p) for p in range(hit.start, hit.end))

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
                    t = ref.hit_text(h)
                    counts[t] = counts.get(t, 0) + 1
                rows.append(sum(sorted(counts.values(), reverse=True)[:100 if top is None else top]))
        return {"Type": "Count", "Freq": rows}
    if kind == "freq":
        counts, sources = {}, {}
        for h in hits:
            t = ref.hit_text(h)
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
