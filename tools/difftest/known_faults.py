"""Open faults of the engine that the tester found, each with its description and the rule by which
a difference is taken for it. A difference on a query that a rule covers is reported as "known", not
failed. Remove an entry when its fault is mended.
"""


def _dotted_texts_in_lines(query, corpus):
    """(unit, line, place) of every place in a line where the text of a unit with leading dots stands."""
    for u in query.units:
        if u.kind != "text" or not u.lead:
            continue
        for line in corpus.lines:
            at = line.text.find(u.text)
            while at >= 0:
                yield u, line, at
                at = line.text.find(u.text, at + 1)


def _dots_inside_ascii(context, query):
    """Leading dots that end inside an ASCII word (the text begins inside it)."""
    return any(at > 0 and at not in line.starts and line.text[at - 1].isascii()
               for _, line, at in _dotted_texts_in_lines(query, context.corpus))


def _long_context_page(context, query):
    """A context page of more than 20,000 lines."""
    if query.output[0] != "ctx":
        return False
    _, _, page, size, _ = query.output
    lines = len({id(h.line) for h in context.ref.hits(query)})
    return min(size, lines - page * size) > 20000


def _euro_under_dots(context, query):
    """Leading dots whose bytes before the text would hold the one-byte character \u20ac."""
    return any("\u20ac" in line.text[max(0, at - 2 * u.lead):at]
               for u, line, at in _dotted_texts_in_lines(query, context.corpus))


FAULTS = {
    "dots-in-ascii": ("leading dots whose text begins inside an ASCII word miss hits (`...nclude-` on "
                      "`--include-`)", _dots_inside_ascii),
    "euro-under-dots": ("leading dots miss a hit where their bytes would take the one-byte character "
                        "\u20ac: the leftward search reads it as the first byte of a two-byte one",
                        _euro_under_dots),
    "context-rows": ("a context page of more than 20,000 lines shows 20,000 rows while its \"Count\" says "
                     "the page's lines", _long_context_page),
}


def match(context, query):
    for name, (_, applies) in FAULTS.items():
        if applies(context, query):
            return name
    return None


def describe(name):
    return FAULTS[name][0]
