"""Open faults of the engine that the tester found and reported (/work/briefs/findings-91.md), each
with the finding's description and the rule by which a difference is taken for it. A difference on a
query that a rule covers is reported as "known", not failed. Remove an entry when its fault is mended.
"""
from corpus import Line


def _runs(corpus):
    """The lines as the engine's matchers still see them: a line that ends with a clause separator
    (and so without the end mark "|") runs on into the next one."""
    runs, words = [], []
    for line in corpus.lines:
        words.extend(line.words)
        if corpus.stream[line.words[-1].position + 1:line.words[-1].position + 2] == [None] or \
                line is corpus.lines[-1]:
            runs.append(words)
            words = []
    merged = []
    for words in runs:
        run = Line(words, corpus.lines[words[0].line].doc)
        run.first, run.key = corpus.lines[words[0].line].first, corpus.lines[words[0].line].key
        merged.append(run)
    return merged


class _RunView:
    """The corpus with runs for lines, for a second reference."""

    def __init__(self, corpus):
        self.lines, self.stream = _runs(corpus), corpus.stream
        self.sentence_seps, self.clause_seps = corpus.sentence_seps, corpus.clause_seps


def _spans(ref, unit):
    return {(line.words[i].position, line.words[j - 1].position) for line, i, j in ref.unit_spans(unit)}


def _sentence_extent(context, query):
    """A unit whose hits differ when lines that end with a clause separator run on into the next."""
    runs = context.runs()
    return any(_spans(context.ref, u) != _spans(runs, u) for u in query.units if u.kind != "tag")


def _euro(context, query):
    """A text that begins with "€", or holds it after dots or before <TAG>."""
    return any(u.text[:1] == "\u20ac" or ((u.lead or u.kind == "text_tag") and "\u20ac" in u.text)
               for u in query.units)


def _tag_before_line(context, query):
    """<TAG>text where the text begins a line whose previous line ends with a word tagged TAG."""
    lines = context.corpus.lines
    for u in query.units:
        if u.kind == "tag_text":
            for line in lines[1:]:
                if line.text.startswith(u.text) and lines[line.words[0].line - 1].words[-1].tag == u.tag:
                    return True
    return False


def _dots_at_line_end(context, query):
    """Dots before a text that ends its line, or, in a join by clauses, whose next word lies in another clause."""
    for u in query.units:
        if u.kind != "text" or not u.lead:
            continue
        for line, i, j in context.ref.unit_spans(u):
            if j == len(line.words):
                return True
            if set(query.relations) & {"*", "^"} and line.words[j].clause != line.words[i].clause:
                return True
    return False


def _text_to_end_mark(context, query):
    """A text that ends with the token "|"."""
    return any(u.kind != "tag" and u.text.endswith("|") for u in query.units)


def _dots_inside_ascii(context, query):
    """Leading dots that end inside an ASCII word (the text begins inside it)."""
    for u in query.units:
        if u.kind != "text" or not u.lead:
            continue
        for line in context.corpus.lines:
            at = line.text.find(u.text)
            while at > 0:
                if at not in line.starts and line.text[at - 1].isascii():
                    return True
                at = line.text.find(u.text, at + 1)
    return False


def _frequency_source(context, query):
    """A frequency list that differs from the reference only in its "Source"."""
    return query.output[0] == "freq" and context.differs_but_source()


def _wave_past_corpus(context, query):
    """A "~" before a hit that begins with the corpus's first word, or after one that ends with its last unit."""
    first, last = context.corpus.lines[0].words[0].position, len(context.corpus.stream) - 1
    for u in query.units:
        for line, i, j in context.ref.unit_spans(u):
            if (u.wave_left and line.words[i].position == first) or \
                    (u.wave_right and line.words[j - 1].position == last):
                return True
    return False


def _clause_word(unit, i, j):
    """The word of a hit (words i..j-1) whose clause its index record carries: the record is written while
    the builder reads that word (the word after a text with dots before it, the tagged word of text<TAG>
    and <TAG>, the word after the tagged word of <TAG>text, the first word of a text)."""
    if unit.kind == "text":
        return j if unit.lead else i
    return {"text_tag": j - 1, "tag": i, "tag_text": i + 1}[unit.kind]


def _join_clause(context, query):
    """A join by clauses ("*", "^") whose left side is itself a join, or with a hit whose record carries the
    clause of a word in another clause than its first word."""
    if not set(query.relations) & {"*", "^"}:
        return False
    if any(rel in ("*", "^") for rel in query.relations[1:]):
        return True
    for u in query.units:
        for line, i, j in context.ref.unit_spans(u):
            a = _clause_word(u, i, j)
            if 0 <= a < len(line.words) and line.words[a].clause != line.words[i].clause:
                return True
    return False


def _long_context_page(context, query):
    """A context page of more than 20,000 lines."""
    if query.output[0] != "ctx":
        return False
    _, _, page, size, _ = query.output
    lines = len({id(h.line) for h in context.ref.hits(query)})
    return min(size, lines - page * size) > 20000


def _euro_under_dots(context, query):
    """Leading dots whose bytes before the text would hold the one-byte character \u20ac."""
    for u in query.units:
        if u.kind != "text" or not u.lead:
            continue
        for line in context.corpus.lines:
            at = line.text.find(u.text)
            while at >= 0:
                if "\u20ac" in line.text[max(0, at - 2 * u.lead):at]:
                    return True
                at = line.text.find(u.text, at + 1)
    return False


FAULTS = {
    "euro-under-dots": ("leading dots miss a hit where their bytes would take the one-byte character "
                        "\u20ac: the leftward search reads it as the first byte of a two-byte one",
                        _euro_under_dots),
    "join-clause": ("\"*\" and \"^\" take a hit's clause from the word its index record was written at, "
                    "not from its first word, and a joined left side's clause is not its own (finding F10)",
                    _join_clause),
    "context-rows": ("a context page of more than 20,000 lines shows 20,000 rows while its \"Count\" says "
                     "the page's lines", _long_context_page),
    "wave-past-corpus": ("a \"~\" before the corpus's first word or after its last makes a hit (a frequency "
                         "list that counts a text it does not list, a shortened hit)", _wave_past_corpus),
}


def match(context, query):
    for name, (_, applies) in FAULTS.items():
        if applies(context, query):
            return name
    return None


def describe(name):
    return FAULTS[name][0]
