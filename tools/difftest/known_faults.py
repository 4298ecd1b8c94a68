"""Open faults of the engine that the tester found, each with its description and the rule by which
a difference is taken for it. A difference on a query that a rule covers is reported as "known", not
failed. Remove an entry when its fault is mended.
"""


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


FAULTS = {
    "join-clause": ("\"*\" and \"^\" take a hit's clause from the word its index record was written at, "
                    "not from its first word, and a joined left side's clause is not its own (finding F10)",
                    _join_clause),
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
